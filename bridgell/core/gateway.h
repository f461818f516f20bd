#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "bridgell/core/deliverytally.h"
#include "bridgell/core/linksettings.h"
#include "bridgell/core/messagequeue.h"
#include "bridgell/core/wiremessage.h"
#include "bridgell/core/workerenv.h"
#include "shared/thread/stopsignal.h"

class TBridgellDatabase;
class THttpsClient;

// A row of dovuz_gateways as a link needs it.
struct TDovuzGatewayInfo {
  int id = 0;
  QString name;
  QString host;
  int port = 0;
  QString cert;
  QString root_cert;
  QString key;
};

// The link to one gateway: a thread that takes messages from its queue one at a time, delivers
// each over HTTPS and records the outcome, and sends keep-alive messages when the link is idle.
class TDovuzGateway : public QThread {
 public:
  TDovuzGateway(TWorkerEnv env, TBridgellDatabase& db, const TLinkSettings& link, const TDovuzGatewayInfo& info,
                TDeliveryTally& tally);
  ~TDovuzGateway() override;

  const TDovuzGatewayInfo& info() const { return m_info; }
  int generation() const { return m_generation; }
  void setGeneration(int g) { m_generation = g; }

  // Appends a message to the link's queue (called under the gateway list's lock).
  void enqueue(const TDovuzMessage& m);
  int waiting() const;
  TGatewayFigures figures() const;
  void requestStop() { m_stop.raise(); }

 protected:
  void run() override;

 private:
  enum class Pending { None, Delivered, Failed };

  bool keepGoing() const { return !m_stop.isRaised(); }
  // Waits up to ms; ends early when the link must stop.
  void pause(int ms) { m_stop.waitFor(ms); }
  void loop();
  bool ensureClient();
  TGatewayReply sendDocument(const QByteArray& doc, bool* linkFailure);
  void deliverCurrent();
  bool finishPending();
  void log(const QString& text) const;

  TWorkerEnv m_env;
  TBridgellDatabase& m_db;
  TDeliveryTally& m_tally;
  const TLinkSettings m_link;
  const TDovuzGatewayInfo m_info;
  std::atomic<int> m_generation{0};
  TStopSignal m_stop;  // the link's own, under the service's

  mutable std::mutex m_queueLock;
  TMessageQueue m_queue;

  std::unique_ptr<THttpsClient> m_client;
  std::optional<TDovuzMessage> m_current;
  std::atomic<bool> m_sending{false};  // m_current is set (read by the status page)
  int m_failCount = 0;
  qint64 m_lastSendMs = 0;  // 0 = never, so the first keep-alive goes out at once
  std::atomic<bool> m_linkDown{false};
  Pending m_pending = Pending::None;
  int m_pendingCode = 0;
  bool m_archiveErrorLogged = false;
  QString m_clientError;
};
