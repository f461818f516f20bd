#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "gathex/health/healthreport.h"
#include "shared/db/dbparams.h"

class TDBConnection;
class TLogger;

// The HTTP endpoint of the receiving server on 127.0.0.1: GET /health and GET /metrics. One
// thread, one request at a time, each bounded in size (8 KB) and time (2 s); anything else gets
// 404 or 405. The database figures come from a connection of its own.
class THealthServer {
 public:
  // dbConnections: how many connections the server holds (read when answering).
  THealthServer(const TDBParams& db, TLogger& log, std::function<int()> dbConnections = {});
  ~THealthServer();
  THealthServer(const THealthServer&) = delete;
  THealthServer& operator=(const THealthServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); false with *error when it cannot.
  bool start(int port, QString* error);
  void stop();
  int port() const { return m_port; }

  // The answer to one request line ("GET /metrics HTTP/1.1"): status line, headers and body.
  QByteArray answer(const QByteArray& requestLine);

 private:
  void run();
  void serve(int fd);
  THealthDatabase readDatabase();

  TDBParams m_params;
  TLogger& m_log;
  std::function<int()> m_dbConnections;
  std::unique_ptr<TDBConnection> m_conn;
  int m_listenFd = -1;
  int m_wakeFd = -1;
  int m_port = 0;
  std::thread m_thread;
};
