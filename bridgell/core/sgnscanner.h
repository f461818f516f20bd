#pragma once
#include <atomic>

#include "bridgell/core/worker.h"

class TBridgellDatabase;
struct TDovuzState;

// Once a second: archived events after the last one handled are converted and queued.
class TDovuzSGNScanner : public TBridgellWorker {
 public:
  // scanDays: only events of the last days are read (0: no limit).
  TDovuzSGNScanner(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state, int scanDays);
  // Reads the last handled event number; false when the database could not tell it.
  bool charge();
  // One scan; the number of messages queued.
  int scanOnce();
  qint64 lastProcessed() const { return m_last; }

 protected:
  void work() override;

 private:
  // Type of the event's message for the object's gateway, or -1 when it is not sent.
  int decide(int objectId, int messageCode, int* gatewayId) const;

  TBridgellDatabase& m_db;
  TDovuzState& m_state;
  const int m_scanDays;
  std::atomic<qint64> m_last{0};
};
