#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "gathex/net/entrydelay.h"
#include "gathex/net/terminallistener.h"
#include "gathex/net/terminalsettings.h"
#include "gathex/net/v5protocol.h"

class TDBManager;
class TEventBatchWriter;
class TLogger;
class TTermSocket;
class TTerminalDb;
struct TPackedMessage;

// Settings of the Vistrel-5 terminal server, as its panel and the Global section give them.
struct TVistrel5Settings {
  int port = 3057;
  bool checkPassword = true;
  bool autoCreateObjects = false;
  bool forceNewFeatures = false;    // the "-iV" switch
  int socketsCount = 5500;
  int keepAliveSec = 30;            // 0: keep-alive off
  QString logDir;                   // the run's log folder (with a trailing '/')
  QString caption;                  // main window caption, written at the top of each log
  TTerminalTimeouts timeouts;
  TClockFn clock;
  const TStopSignal* stop = nullptr;  // null: the process's stop signal
  TDBManager* db = nullptr;         // empty: the process-wide manager
  // The shared event writer the connections hand their events to (empty: each connection writes
  // its events on its own slot of `db`).
  TEventBatchWriter* writer = nullptr;
};

// One terminal connection: log-in, history, GPRS mode, until the terminal goes or the server stops.
class TVistrel5Connection : public TTerminalConnection {
 public:
  TVistrel5Connection(int fd, const TVistrel5Settings& settings, int runningNumber,
                      TVistrel5Peers* peers);
  ~TVistrel5Connection() override;

  // The whole life of the connection; never throws.
  void run() override;
  // From another thread: end this connection.
  void requestClose() override;
  int objectId() const override { return m_markedObject.load(); }
  bool closing() const override { return !m_connected.load(); }

 private:
  bool running() const;
  bool pollDue(qint64* last);
  QDateTime now() const;
  QString comment() const { return "TCP" + QString::number(m_settings.port); }

  void sendReadyLines();
  void login();
  void history();
  void historyCorrection();
  void gprsLoop();
  void finish();

  QByteArray sendInetCommand(const QByteArray& command, int tries = 10,
                             const QByteArray& terminator = "OK");
  TPartitionReply sendPartitionCommand(const QByteArray& command);
  void transparentCommand();
  void refreshEntryDelay();
  // Storing: each routine returns once its rows are committed, or throws TStoreFailed.
  struct TBatchStep {
    TC9TimeOut::Decision decision;
    QString undecoded;  // a record that is not a Contact ID text, as it came
  };
  void flushHeld();
  void takeOverHeldEvents();
  [[noreturn]] void storeFailed();
  void storeUndecoded(const QString& raw);
  void storeNow(const QString& cid, const QDateTime& time);
  void apply(const TC9TimeOut::Decision& d);
  void storeContactId(const QString& cid, const QDateTime& time, const QString& raw);
  QList<TBatchStep> batchSteps(const TPackedMessage& message);
  bool loginTimedOut() const {
    return m_loginTimer.isValid() && m_loginTimer.elapsed() > qint64(m_settings.timeouts.loginTimeoutSec) * 1000;
  }
  bool receiveMessage();
  bool handleLine(const QByteArray& line);
  void autotestRestored();
  void handlePacked(const QByteArray& packed);
  void handleSingle(const QByteArray& message);
  void deliverCommands();
  bool executeCommand(int cmd, int partition, bool* ok);
  void updatePartitions();
  void answer(const QByteArray& text);
  void updateOnline(const QString& failureText);

  TVistrel5Settings m_settings;
  int m_number;
  TVistrel5Peers* m_peers;
  std::unique_ptr<TTermSocket> m_socket;
  std::unique_ptr<TLogger> m_log;
  std::unique_ptr<TTerminalDb> m_db;
  QString m_ip;
  QString m_label;
  std::atomic<bool> m_connected{true};
  std::atomic<int> m_markedObject{-2};
  int m_objectId = -2;
  QString m_password;
  TTerminalVersion m_version;
  bool m_newFeatures = false;
  int m_p = 0;
  int m_r = 0;
  TC9TimeOut m_delay;
  QByteArray m_lastMessage;       // the last message whose rows are all committed
  QByteArray m_batchMessage;      // a packed message stored part-way, and what is left of it
  QList<TBatchStep> m_batchSteps;
  QElapsedTimer m_loginTimer;     // runs from accept to the password
  QDateTime m_lastHeard;
  QDateTime m_loginAt;
  QByteArray m_eventLine;   // an "EVENT:" line a command exchange brought instead of its answer
  bool m_loginFailureCounted = false;
  qint64 m_lastDelayPoll = -1;         // monotonic ms of the last read of the entry delay
  qint64 m_lastOnlineSecond = -1;      // when the online stamp was last refreshed
  bool m_inConnectionMgr = false;
};
