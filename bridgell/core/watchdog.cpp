/*
 * Keeps the watchdog's own database connection open. work() sleeps watchdogMs between checks, and
 * each check pings the connection and reconnects when it is closed or does not answer, logging
 * each attempt. When the loop ends, the connection is closed.
 */
#include "bridgell/core/watchdog.h"

#include "bridgell/core/timings.h"

TDovuzWatchdog::TDovuzWatchdog(TWorkerEnv env, const TDBParams& params)
    : TBridgellWorker(env, QStringLiteral("TDovuzWatchdog")), m_params(params) {}

void TDovuzWatchdog::check() {
  if (m_module.isConnected() && m_module.provider().ping()) return;
  // A call that arrives while another call of check() is still connecting returns without starting
  // a second attempt.
  if (m_connecting) return;
  m_connecting = true;
  const TDBParams& p = m_params;
  log(QStringLiteral("WATCHDOG: no connection with database (%1:%2, username=%3), connecting...")
          .arg(p.host)
          .arg(p.port)
          .arg(p.user));
  if (m_module.MyConnectDB(p))
    log(QStringLiteral("Connected to database"));
  else
    log(QStringLiteral("DB ERROR: ") + m_module.lastError().simplified());
  m_connecting = false;
}

void TDovuzWatchdog::work() {
  while (keepGoing()) {
    // The first check comes one full watchdog period after the start, not at once.
    if (!pause(m_env.timings.watchdogMs)) break;
    guarded([this] { check(); });
  }
  if (m_module.isConnected()) {
    m_module.close();
    log(QStringLiteral("Disconnected from database"));
  }
}
