#include "xqm6/feedui/lifethread.h"

Life::Life(QObject* target, QObject* parent, const TStopSignal* stop)
    : QThread(parent), m_target(target), m_stop(stop) {
  setObjectName(QStringLiteral("Life"));
}

Life::~Life() { stopAndWait(); }

void Life::requestStop() {
  *m_live = false;
  m_stop.raise();
}

bool Life::handOver(const char* method) {
  if (m_stop.isRaised()) return false;
  QObject* target = m_target.data();
  if (!target) return false;
  // Raised by the main thread once the method has run, or by the heartbeat's stop.
  auto done = std::make_shared<TStopSignal>(&m_stop);
  auto live = m_live;
  // Queued to the target's thread with the target as context: a destroyed target drops it.
  const bool queued = QMetaObject::invokeMethod(
      target,
      [target, method, done, live] {
        if (*live) QMetaObject::invokeMethod(target, method, Qt::DirectConnection);
        done->raise();
      },
      Qt::QueuedConnection);
  if (!queued) return false;
  done->wait();
  return !m_stop.isRaised();
}

void Life::run() {
  try {
    while (!m_stop.isRaised()) {
      if (!handOver("pollTick")) break;
      if (m_stop.waitFor(kPeriodMs)) break;
      if (!handOver("serverCheck")) break;
    }
  } catch (...) {
    // Nothing of the heartbeat may leave its thread; the console goes on without it.
  }
}

void Life::stopAndWait() {
  requestStop();
  if (isRunning()) wait();
}
