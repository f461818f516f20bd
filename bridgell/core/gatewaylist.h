#pragma once
#include <QList>
#include <QVector>
#include <memory>
#include <mutex>
#include <vector>

#include "bridgell/core/gateway.h"
#include "shared/db/intmap.h"

class TACIDToDovuzTable;
class TBridgellDatabase;
class TDBConnection;

// The running gateway links by gateway id. Each refresh marks the links of the rows it reads
// with the current generation, stops the links left with an older one, and moves the
// generation on. Lock order: this list's lock before a link's queue lock and before the
// conversion table's lock.
class TDovuzGatewayList {
 public:
  // Links are made with the env, database and link settings given here; codes is the
  // conversion table their messages go through.
  TDovuzGatewayList(TWorkerEnv env, TBridgellDatabase& db, const TLinkSettings& link,
                    const TACIDToDovuzTable& codes, TDeliveryTally& tally);
  ~TDovuzGatewayList();

  void refresh(const QVector<TDovuzGatewayInfo>& rows);
  bool isRunning(int gatewayId) const;
  // The message's type when its gateway has a running link, else -1.
  int convertFor(int gatewayId, int messageCode) const;
  // Hands the message to its gateway's link; false when there is none.
  bool hand(const TDovuzMessage& m);
  // Stops and removes every link.
  void sweepAll();
  // Waits for stopped links to end (each up to ms); true when none is left.
  bool waitStopped(int ms);
  int generation() const;
  QList<int> ids() const;
  // The running links in gateway id order.
  QVector<TGatewayFigures> figures() const;

 private:
  void retireLocked(std::shared_ptr<TDovuzGateway> link);
  void reapLocked();

  TWorkerEnv m_env;
  TBridgellDatabase& m_db;
  const TLinkSettings m_link;
  const TACIDToDovuzTable& m_codes;
  TDeliveryTally& m_tally;
  mutable std::mutex m_lock;
  TIntMap<std::shared_ptr<TDovuzGateway>> m_links;
  int m_generation = 1;
  std::vector<std::shared_ptr<TDovuzGateway>> m_retired;
};

// Reads "select * from dovuz_gateways where deleted <> 1 order by name".
bool ReadDovuzGateways(TDBConnection& conn, QVector<TDovuzGatewayInfo>* out);
