#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "bridgell/core/deliverytally.h"
#include "shared/db/dbparams.h"
#include "shared/http/statusserver.h"

class TDBConnection;
class TServiceLog;

// What the service shows of itself at one moment.
struct TBridgellView {
  struct Worker {
    QString name;
    bool alive = false;
  };
  QVector<Worker> workers;  // the readers, the scanner and the watchdog
  QVector<TGatewayFigures> gateways;
  quint64 delivered = 0, givenUp = 0, refusedAnswers = 0, linkFailures = 0, keepAliveFailures = 0;
  bool infoLoaded = false;
  qint64 lastScannedId = 0;
};

// Figures read from the database for one answer.
struct TBridgellDatabaseFigures {
  bool reachable = false;
  QString error;
  qint64 queuedRows = -1;  // rows of dovuz_queued (-1: unknown)
};

QByteArray RenderBridgellMetrics(const TBridgellView& view, const TBridgellDatabaseFigures& db);
// Healthy when the database answers and every worker runs; *healthy chooses 200 or 503.
QByteArray RenderBridgellHealth(const TBridgellView& view, const TBridgellDatabaseFigures& db, bool* healthy);

// The service's status page on 127.0.0.1 (metrics_port of the settings): GET /health and
// GET /metrics. The database figures come from a connection of its own.
class TBridgellStatus {
 public:
  TBridgellStatus(const TDBParams& db, std::function<TBridgellView()> view, TServiceLog& log);
  ~TBridgellStatus();

  bool start(int port, QString* error) { return m_server.start(port, error); }
  int port() const { return m_server.port(); }
  QByteArray answer(const QByteArray& requestLine) { return m_server.answer(requestLine); }

 private:
  TStatusPage page(const QByteArray& path);
  TBridgellDatabaseFigures readDatabase();

  const TDBParams m_params;
  std::function<TBridgellView()> m_view;
  TServiceLog& m_log;
  std::unique_ptr<TDBConnection> m_conn;
  TStatusServer m_server;  // last: its thread ends before the members it uses go
};
