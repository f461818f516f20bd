/*
 * Owns the shared context, four workers and an optional status page. start() opens the log, writes
 * the effective settings, loads the code table once, then creates and starts the workers and
 * finally the status page. stop() tears them down in a set order: status page, watchdog, gateway
 * sweep, the three readers, a second sweep, then the stop signal and a wait for the links.
 * m_started guards both calls against repeats, and the destructor calls stop().
 */
#include "bridgell/core/service.h"

#include <QThread>

TBridgellService::TBridgellService(const TConfig& config, const TBridgellTimings& timings)
    : m_ctx(std::make_unique<TBridgellContext>(config, timings)) {}

TBridgellService::~TBridgellService() { stop(); }

bool TBridgellService::start(const QString& logFile) {
  // A second start() returns true without reopening the log.
  if (m_started) return true;
  TBridgellContext& c = *m_ctx;
  const QString path = logFile.isEmpty() ? c.config.logFolder() + QStringLiteral("Bridgell.log") : logFile;
  // A log that fails to open does not stop startup. The failure is seen only in start()'s return
  // value.
  const bool logOpen = c.log.open(path);
  c.log.write(QStringLiteral("starting Bridgell v.%1...").arg(QLatin1String(kVersion)));
  if (!m_unreadableConfig.isEmpty())
    c.log.write(QStringLiteral("cannot read %1; initial settings are used").arg(m_unreadableConfig));
  // The effective settings, after the clamps (never the password).
  c.log.write(QStringLiteral("settings: alive_period=%1, fail_count=%2, scan_days=%3, replace_unknown_guid=%4, "
                             "database %5:%6/%7, username=%8")
                  .arg(c.config.alive_period)
                  .arg(c.config.fail_count)
                  .arg(c.config.scan_days)
                  .arg(c.config.replace_unknown_guid ? 1 : 0)
                  .arg(c.config.db_host)
                  .arg(c.config.db_port)
                  .arg(c.config.db_name, c.config.db_user));
  bool relaxed = false;
  // Called here only for its relaxed flag; the protocol value is not used.
  c.config.tlsProtocol(&relaxed);
  if (relaxed)
    c.log.write(QStringLiteral("WARNING: gateways may use TLS %1, which is outdated (tls_min_version)")
                    .arg(c.config.tls_min_version.trimmed()));
  // Reset before any worker starts, so a signal raised by an earlier stop() does not end the new
  // threads at once.
  c.stop.reset();

  int pairs = 0;
  // The callback always reports success. A negative result from load() is logged as 0 pairs.
  c.db.withConnection([&](TDBConnection& conn) {
    pairs = std::max(0, c.state.codes.load(conn));
    return true;
  });
  c.log.write(QStringLiteral("total acid=>dovuz code pairs: %1").arg(pairs));

  c.log.write(QStringLiteral("creating threads..."));
  m_info = std::make_unique<TDovuzInfoReader>(c.env(), c.db, c.state);
  m_events = std::make_unique<TDovuzEventReader>(c.env(), c.db, c.state);
  m_scanner = std::make_unique<TDovuzSGNScanner>(c.env(), c.db, c.state, c.config.scan_days);
  c.log.write(QStringLiteral("starting threads..."));
  m_info->start();
  m_events->start();
  m_scanner->start();
  m_watchdog = std::make_unique<TDovuzWatchdog>(c.env(), c.config.dbParams());
  m_watchdog->start();
  m_started = true;
  // Started last, once the workers exist, because its pages read them through view().
  startStatusPage();
  c.log.write(QStringLiteral("service started"));
  return logOpen;
}

void TBridgellService::startStatusPage() {
  TBridgellContext& c = *m_ctx;
  const int port = c.config.metrics_port;
  // Port 0 turns the status page off. Values outside 1..65535 are logged and ignored.
  if (port == 0) return;
  if (port < 0 || port > 65535) {
    c.log.write(QStringLiteral("metrics_port=%1 is not a port; no status page").arg(port));
    return;
  }
  m_status = std::make_unique<TBridgellStatus>(c.config.dbParams(), [this] { return view(); }, c.log);
  QString error;
  // When the server cannot start, it is dropped, so statusPort() reports 0.
  if (!m_status->start(port, &error)) {
    c.log.write(QStringLiteral("status page: ") + error);
    m_status.reset();
    return;
  }
  c.log.write(QStringLiteral("status page: http://127.0.0.1:%1/health, /metrics").arg(m_status->port()));
}

TBridgellView TBridgellService::view() const {
  const TBridgellContext& c = *m_ctx;
  TBridgellView v;
  // Workers that do not exist are skipped. A view with no workers makes /health report failure.
  for (const TBridgellWorker* w : {static_cast<const TBridgellWorker*>(m_info.get()),
                                   static_cast<const TBridgellWorker*>(m_events.get()),
                                   static_cast<const TBridgellWorker*>(m_scanner.get()),
                                   static_cast<const TBridgellWorker*>(m_watchdog.get())})
    if (w) v.workers.push_back({w->name(), w->isRunning()});
  v.gateways = c.state.gateways.figures();
  const TDeliveryTally& t = c.state.tally;
  v.delivered = t.delivered;
  v.givenUp = t.givenUp;
  v.refusedAnswers = t.refusedAnswers;
  v.linkFailures = t.linkFailures;
  v.keepAliveFailures = t.keepAliveFailures;
  v.infoLoaded = c.state.infoLoaded;
  // Reports 0 while there is no scanner.
  v.lastScannedId = m_scanner ? m_scanner->lastProcessed() : 0;
  return v;
}

void TBridgellService::stop() {
  // Cleared first, so a second stop(), such as the destructor's, returns at once.
  if (!m_started) return;
  m_started = false;
  TBridgellContext& c = *m_ctx;
  c.log.write(QStringLiteral("stopping service..."));
  // The status page goes first, so no page is rendered while workers are being destroyed.
  m_status.reset();
  m_watchdog->requestStop();
  m_watchdog->wait();
  m_watchdog.reset();
  c.state.gateways.sweepAll();
  c.log.write(QStringLiteral("terminating threads..."));
  // All three are asked to stop before any is waited on, so they wind down together.
  m_info->requestStop();
  m_events->requestStop();
  m_scanner->requestStop();
  c.log.write(QStringLiteral("releasing threads..."));
  m_info->wait();
  m_info.reset();
  m_events->wait();
  m_events.reset();
  m_scanner->wait();
  m_scanner.reset();
  // A link is never cut in the middle of recording an outcome; it ends within a step otherwise.
  c.state.gateways.sweepAll();  // a link the information reader made during the stop
  // Raised only after every reader has ended. The wait for the links is bounded by linkStopWaitMs,
  // and the log is closed last so the final entries are written.
  c.stop.raise();
  c.state.gateways.waitStopped(c.timings.linkStopWaitMs);
  QThread::msleep(static_cast<unsigned long>(std::max(0, c.timings.stopPauseMs)));
  c.log.write(QStringLiteral("service stopped"));
  c.log.close();
}
