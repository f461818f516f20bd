#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "gathex/net/terminallistener.h"
#include "gathex/net/terminalsettings.h"
#include "gathex/net/vistrelprotocol.h"
class TDBManager;
class TEventBatchWriter;
class TLogger;
class TTermSocket;
class TTerminalDb;

// Settings of the Vistrel (first generation) terminal server.
struct TVistrelSettings {
  int port = 3057;
  bool checkPassword = true;
  bool autoCreateObjects = false;
  int socketsCount = 5500;
  int keepAliveSec = 30;
  QString logDir;
  QString caption;
  TTerminalTimeouts timeouts;
  const TStopSignal* stop = nullptr;  // null: the process's stop signal
  TDBManager* db = nullptr;           // look-ups; empty: the process-wide manager
  // The shared event writer the records are stored through (empty: each connection stores on a
  // slot of `db` held for the connection).
  TEventBatchWriter* writer = nullptr;
};

// One Vistrel terminal: log-in, then the records between its two ring pointers one by one, then
// waiting for the terminal to announce a new top of its memory.
class TVistrelConnection : public TTerminalConnection {
 public:
  TVistrelConnection(int fd, const TVistrelSettings& settings, int runningNumber);
  ~TVistrelConnection() override;

  void run() override;
  void requestClose() override;
  int objectId() const override { return m_objectId.load(); }

  using Kind = TVistrelReplyKind;

 private:
  bool running() const;
  QString comment() const { return "TCP" + QString::number(m_settings.port); }
  bool connected() const;

  // Sends the command (none when empty) and reads one reply up to "OK"; empty when none.
  QByteArray aSendInetCommand(const QByteArray& command, bool secret = false);
  // `secret`: the reply is a password and never reaches the log.
  TVistrelReply aSendInetCommandWithResultControl(const QByteArray& command, Kind kind, bool echo,
                                                  bool prompt, int attempts, int length,
                                                  bool secret = false);
  void aFullDisconnectNew();

  bool loggedInSteps();
  void mainLoop();
  bool readRecord(int number, QString* record);
  void historyCorrection();
  // Stores a record's event (or, when it is not a Contact ID text, the record as undecoded);
  // false when nothing could be committed (then the read pointer must stay).
  bool store(const QString& record, int recordId);
  bool storeStamp(const QString& contactId);
  // One database step; false also when it could not be had (logged).
  bool dbStep(const std::function<bool()>& step);

  TVistrelSettings m_settings;
  int m_number;
  std::unique_ptr<TTermSocket> m_socket;
  std::unique_ptr<TLogger> m_log;
  std::unique_ptr<TTerminalDb> m_db;
  QString m_ip;
  QString m_label;
  std::atomic<bool> m_connected{true};
  std::atomic<int> m_objectId{-2};
  int m_id = -1;
  QString m_password;
  int m_version = 0;
  bool m_echo = false;
  int m_p = 0;
  int m_r = 0;
};
