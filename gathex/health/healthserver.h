#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "gathex/health/healthreport.h"
#include "shared/db/dbparams.h"
#include "shared/http/statusserver.h"

class TDBConnection;
class TLogger;

// The HTTP endpoint of the receiving server on 127.0.0.1: GET /health and GET /metrics on the
// shared status server. The database figures come from a connection of its own, used only on
// the status server's thread.
class THealthServer {
 public:
  // dbConnections: how many connections the server holds (read when answering).
  THealthServer(const TDBParams& db, TLogger& log, std::function<int()> dbConnections = {});
  ~THealthServer();
  THealthServer(const THealthServer&) = delete;
  THealthServer& operator=(const THealthServer&) = delete;

  // Listens on 127.0.0.1:port (0: any free port); false with *error when it cannot.
  bool start(int port, QString* error) { return m_server.start(port, error); }
  void stop() { m_server.stop(); }
  int port() const { return m_server.port(); }

  // The answer to one request line ("GET /metrics HTTP/1.1"): status line, headers and body.
  QByteArray answer(const QByteArray& requestLine) { return m_server.answer(requestLine); }

 private:
  TStatusPage page(const QByteArray& path);
  THealthDatabase readDatabase();

  TDBParams m_params;
  TLogger& m_log;
  std::function<int()> m_dbConnections;
  std::unique_ptr<TDBConnection> m_conn;
  TStatusServer m_server;  // last: its thread ends before the members it uses go
};
