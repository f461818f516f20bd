#include "bridgell/core/context.h"

#include <QThread>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

TBridgellContext::TBridgellContext(const TConfig& cfg, const TBridgellTimings& t)
    : config(cfg), timings(t), gateways(*this), m_pool(cfg.dbParams()) {
  m_pool.setCp1251Texts(false);
}

TBridgellContext::~TBridgellContext() {
  // The links use the pool, which is destroyed before the list: they end first.
  running = false;
  gateways.sweepAll();
  gateways.waitStopped(timings.linkStopWaitMs);
}

bool TBridgellContext::withConnection(const std::function<bool(TDBConnection&)>& work) {
  auto conn = m_pool.lockConnection();
  if (!conn) {
    std::lock_guard lock(m_errLock);
    // One line per outage, not one per second of it.
    if (!m_noConnectionLogged) log.write(QStringLiteral("DB ERROR: ") + m_pool.lastError());
    m_noConnectionLogged = true;
    return false;
  }
  {
    std::lock_guard lock(m_errLock);
    m_noConnectionLogged = false;
  }
  bool ok = false;
  try {
    ok = work(*conn);
  } catch (const std::exception& e) {
    conn->close();
    log.write(QStringLiteral("DB ERROR: ") + QString::fromUtf8(e.what()));
    m_pool.unlockConnection(std::move(conn));
    return false;
  }
  if (!ok && !conn->lastError().isEmpty())
    log.write(QStringLiteral("DB ERROR: ") + conn->lastError().simplified());
  m_pool.unlockConnection(std::move(conn));
  return ok;
}

int TBridgellContext::alivePeriodMs() const {
  return timings.alivePeriodMs > 0 ? timings.alivePeriodMs : config.alive_period * 1000;
}

bool TBridgellContext::pause(int ms, const std::function<bool()>& stop) const {
  const int step = std::max(1, timings.stepMs);
  for (int waited = 0; waited < ms; waited += step) {
    if (!running || (stop && stop())) return false;
    QThread::msleep(static_cast<unsigned long>(std::min(step, ms - waited)));
  }
  return running && !(stop && stop());
}

QString ExceptionClassName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString out = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  std::free(name);
  return out;
}
