#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "gathex/export/gmcrequest.h"
#include "shared/db/dbparams.h"
#include "shared/result/result.h"
#include "shared/thread/stopsignal.h"

class TDBConnection;
class TLogger;

struct TGMCSettings {
  QString address = QStringLiteral("localhost");  // http://... or https://...; no scheme: http
  TGMCEncoding encoding = TGMCEncoding::Utf8;
  QString caFile;               // HTTPS: the root the service's certificate must chain to; empty: the system's
  int connectTimeoutMs = 15000;
  int replyTimeoutMs = 30000;
  qint64 maxReplyBytes = 1024 * 1024;
  QString caption;              // the main window's caption, first line of the log
};

// Posts alarms and their results to the event-information service, oldest first, and stores
// the identifier the service returns in sgn.uid. A failed pass (database, connection, an HTTP
// error status, an answer too large) writes the server event 999501 at most once in 30 s and
// is tried again after a pause; an answer without a usable identifier is posted again.
class TGMCClient {
 public:
  using Clock = std::function<qint64()>;  // milliseconds; the 30 s between two 999501 events

  struct Options {
    bool ownDb = false;       // log in with db instead of the process's parameters
    TDBParams db;
    QString logPath;          // the log file
    int passPauseMs = 80;
    int failurePauseMs = 1000;
    int loginPauseMs = 1000;
    Clock clock;
  };

  TGMCClient(TGMCSettings settings, Options options, const TStopSignal* parent);
  ~TGMCClient();
  TGMCClient(const TGMCClient&) = delete;
  TGMCClient& operator=(const TGMCClient&) = delete;

  // Checks the address and the certificate file; the thread does not start when they are unusable.
  TResult start();
  void stop();

  int posted() const { return m_posted; }
  int accepted() const { return m_accepted; }
  int failures() const { return m_failures; }
  int failureEvents() const { return m_failureEvents; }
  QString logFileName() const;

 private:
  void run();
  // One pass: the next event posted; false when the pass failed (why in *error).
  bool pass(TDBConnection& conn, QString* error);
  void failed(TDBConnection& conn, const QString& error);
  qint64 now() const;

  TGMCSettings m_settings;
  Options m_options;
  TStopSignal m_stop;
  std::unique_ptr<TLogger> m_log;
  std::thread m_thread;
  QString m_host;
  int m_port = 80;
  QByteArray m_path = "/";
  bool m_tls = false;
  struct Tls;
  std::unique_ptr<Tls> m_ssl;
  qint64 m_lastFailureEvent = -1;
  std::atomic<int> m_posted{0};
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_failures{0};
  std::atomic<int> m_failureEvents{0};
};
