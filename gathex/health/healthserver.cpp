/*
 * Answers the status server's requests for /health and /metrics by gathering the counters
 * snapshot, the published view and fresh database figures and handing them to the renderers.
 */
#include "gathex/health/healthserver.h"

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "shared/http/prometheustext.h"
#include "shared/log/logger.h"

THealthServer::THealthServer(const TDBParams& db, TLogger& log, std::function<int()> dbConnections)
    : m_params(db),
      m_log(log),
      m_dbConnections(std::move(dbConnections)),
      m_server([this](const QByteArray& path) { return page(path); },
               [this](const QString& error) { m_log.WriteErrorFrom(error, QStringLiteral("THealthServer")); },
               "/health or /metrics\n") {}

// The status server is stopped first, so no request is still inside readDatabase when the
// connection goes.
THealthServer::~THealthServer() {
  m_server.stop();
  m_conn.reset();
}

TStatusPage THealthServer::page(const QByteArray& path) {
  if (path == "/metrics")
    return {200, TPrometheusText::kContentType, RenderMetrics(GxMetrics::Snapshot(), CurrentHealthView(), readDatabase())};
  if (path == "/health") {
    bool healthy = false;
    const QByteArray body = RenderHealth(CurrentHealthView(), readDatabase(), &healthy);
    return {healthy ? 200 : 503, "application/json", body};
  }
  return {0, {}, {}};
}

// Errors and open connections are filled in even when the database is unreachable. The connection
// is made on first use and kept; a failed query closes it, so the next request connects again.
// reachable becomes true only when the lag query returns a row.
THealthDatabase THealthServer::readDatabase() {
  THealthDatabase db;
  db.errors = DatabaseErrorsTotal();
  db.connections = m_dbConnections ? m_dbConnections() : 0;
  if (!m_conn) m_conn = std::make_unique<TDBConnection>();
  if (!m_conn->isConnected() && !m_conn->MyConnectDB(m_params)) {
    db.error = m_conn->lastError();
    return db;
  }
  // The archive copy puts each sgn row into arc (arc.id_sgn); what it has not reached yet waits.
  TIterator it;
  if (m_conn->open(QStringLiteral("select count(*) as lag from sgn s where not exists "
                                  "(select 1 from arc a where a.id_sgn = s.id)"),
                   {}, &it) &&
      it.next()) {
    db.reachable = true;
    db.archiveLag = it.getInt(QStringLiteral("lag"));
  } else {
    db.error = m_conn->lastError();
    m_conn->close();
  }
  return db;
}
