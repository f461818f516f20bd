/*
 * Renders /metrics as Prometheus text and /health as JSON from the service's view plus figures
 * read from the database, and serves both through m_server. Each request calls the view callback
 * and readDatabase(). readDatabase() keeps one connection across requests, connects when it is not
 * connected and closes it after a failed query.
 */
#include "bridgell/core/statuspage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "bridgell/core/servicelog.h"
#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "shared/http/prometheustext.h"

QByteArray RenderBridgellMetrics(const TBridgellView& v, const TBridgellDatabaseFigures& db) {
  TPrometheusText w;
  // Each total is a counter family with one unlabelled sample.
  const auto total = [&](const char* name, const char* help, quint64 value) {
    w.family(name, "counter", help);
    w.sample(QLatin1String(name), {}, static_cast<double>(value));
  };
  total("bridgell_messages_delivered_total", "Messages a gateway accepted (moved to dovuz_delivered).", v.delivered);
  total("bridgell_messages_failed_total", "Messages given up after fail_count refusals (moved to dovuz_failed).", v.givenUp);
  total("bridgell_refused_answers_total", "Gateway answers that counted as a failed delivery.", v.refusedAnswers);
  total("bridgell_link_failures_total", "Sends that found the gateway unreachable or untrusted.", v.linkFailures);
  total("bridgell_keepalive_failures_total", "Keep-alive messages that failed.", v.keepAliveFailures);

  const auto gatewayLabels = [](const TGatewayFigures& g) {
    // The name is escaped as a label value; the id is numeric.
    return QStringLiteral("gateway=\"%1\",name=\"%2\"").arg(g.id).arg(TPrometheusText::label(g.name));
  };
  w.family("bridgell_gateway_queue_length", "gauge", "Messages waiting in a gateway link's queue (the one in hand included).");
  for (const TGatewayFigures& g : v.gateways)
    w.sample("bridgell_gateway_queue_length", gatewayLabels(g), g.waiting + (g.sending ? 1 : 0));
  w.family("bridgell_gateway_up", "gauge", "0 while the gateway cannot be reached.");
  for (const TGatewayFigures& g : v.gateways) w.sample("bridgell_gateway_up", gatewayLabels(g), g.linkDown ? 0 : 1);
  w.family("bridgell_gateways", "gauge", "Gateway links running.");
  w.sample("bridgell_gateways", {}, v.gateways.size());

  w.family("bridgell_database_up", "gauge", "1 when the database answered this request.");
  w.sample("bridgell_database_up", {}, db.reachable ? 1 : 0);
  // Emitted only when the count query gave a value that is not negative.
  if (db.queuedRows >= 0) {
    w.family("bridgell_queued_rows", "gauge", "Rows of dovuz_queued: messages not yet delivered or given up.");
    w.sample("bridgell_queued_rows", {}, static_cast<double>(db.queuedRows));
  }
  w.family("bridgell_last_scanned_sgn_id", "gauge", "The newest archived event the scanner has handled.");
  w.sample("bridgell_last_scanned_sgn_id", {}, static_cast<double>(v.lastScannedId));
  w.family("bridgell_worker_alive", "gauge", "1 while the worker thread runs.");
  for (const TBridgellView::Worker& k : v.workers)
    w.sample("bridgell_worker_alive", QStringLiteral("worker=\"%1\"").arg(TPrometheusText::label(k.name)), k.alive ? 1 : 0);
  return w.bytes();
}

QByteArray RenderBridgellHealth(const TBridgellView& v, const TBridgellDatabaseFigures& db, bool* healthy) {
  // Starts false when there are no workers, so an empty view is never healthy.
  bool allAlive = !v.workers.isEmpty();
  QJsonArray workers;
  for (const TBridgellView::Worker& k : v.workers) {
    allAlive = allAlive && k.alive;
    workers.append(QJsonObject{{"name", k.name}, {"alive", k.alive}});
  }
  QJsonArray gateways;
  for (const TGatewayFigures& g : v.gateways)
    gateways.append(QJsonObject{{"id", g.id}, {"name", g.name}, {"up", !g.linkDown}, {"waiting", g.waiting}});
  QJsonObject database{{"reachable", db.reachable}};
  if (!db.reachable) database.insert("error", db.error);
  if (db.queuedRows >= 0) database.insert("queued", db.queuedRows);
  // Health needs a reachable database and every worker alive. Gateways that are down do not change
  // it.
  const bool ok = db.reachable && allAlive;
  if (healthy) *healthy = ok;
  const QJsonObject body{{"status", ok ? "ok" : "fail"},
                         {"settings_loaded", v.infoLoaded},
                         {"database", database},
                         {"workers", workers},
                         {"gateways", gateways}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n';
}

TBridgellStatus::TBridgellStatus(const TDBParams& db, std::function<TBridgellView()> view, TServiceLog& log)
    : m_params(db),
      m_view(std::move(view)),
      m_log(log),
      m_server([this](const QByteArray& path) { return page(path); },
               [this](const QString& error) { m_log.write(QStringLiteral("status page: ") + error); },
               "/health or /metrics\n") {}

// The server is stopped before the connection is released, so no request uses m_conn after it is
// gone.
TBridgellStatus::~TBridgellStatus() {
  m_server.stop();
  m_conn.reset();
}

TStatusPage TBridgellStatus::page(const QByteArray& path) {
  if (path == "/metrics") return {200, TPrometheusText::kContentType, RenderBridgellMetrics(m_view(), readDatabase())};
  if (path == "/health") {
    bool healthy = false;
    const QByteArray body = RenderBridgellHealth(m_view(), readDatabase(), &healthy);
    return {healthy ? 200 : 503, "application/json", body};
  }
  return {0, {}, {}};
}

TBridgellDatabaseFigures TBridgellStatus::readDatabase() {
  TBridgellDatabaseFigures db;
  if (!m_conn) m_conn = std::make_unique<TDBConnection>();
  // Connects only when not connected. On failure the figures report the connection error and an
  // unreachable database.
  if (!m_conn->isConnected() && !m_conn->MyConnectDB(m_params)) {
    db.error = m_conn->lastError();
    return db;
  }
  TIterator it;
  // The database counts as reachable only when the count query returns a row. Otherwise the
  // connection is closed so the next request reconnects.
  if (m_conn->open(QStringLiteral("select count(*) as queued from dovuz_queued"), {}, &it) && it.next()) {
    db.reachable = true;
    db.queuedRows = it.getInt(QStringLiteral("queued"));
  } else {
    db.error = m_conn->lastError();
    m_conn->close();
  }
  return db;
}
