/*
 * Runs a worker's loop on a thread of its own. run() calls work(), turns any exception that
 * escapes it into a log line, and always logs that the thread stopped. guarded() keeps a
 * std::exception from one pass from ending the loop, while other exceptions still reach run().
 */
#include "bridgell/core/worker.h"

#include "bridgell/core/exceptionname.h"
#include "bridgell/core/servicelog.h"

TBridgellWorker::TBridgellWorker(TWorkerEnv env, const QString& name)
    : m_env(env), m_name(name), m_stop(&env.stop) {}

TBridgellWorker::~TBridgellWorker() {
  // Raises the worker's own stop and blocks until run() has returned.
  requestStop();
  wait();
}

void TBridgellWorker::run() {
  try {
    work();
  } catch (const std::exception& e) {
    log(QStringLiteral("%1: thread was killed due to error: %2 (%3)")
            .arg(m_name, QString::fromUtf8(e.what()), ExceptionClassName(e)));
  } catch (...) {
    log(QStringLiteral("%1: thread was killed due to error: %2 (%3)")
            .arg(m_name, QStringLiteral("unknown"), QStringLiteral("unknown")));
  }
  log(m_name + QStringLiteral(": stopped"));
}

void TBridgellWorker::log(const QString& text) const { m_env.log.write(text); }

// Only std::exception is caught here; anything else ends the thread through run().
void TBridgellWorker::guarded(const std::function<void()>& pass) {
  try {
    pass();
  } catch (const std::exception& e) {
    log(QStringLiteral("%1: error: %2 (%3)").arg(m_name, QString::fromUtf8(e.what()), ExceptionClassName(e)));
  }
}
