#include "xqm6/feedui/lifethread.h"

#include <QSemaphore>

Life::Life(QObject* target, QObject* parent) : QThread(parent), m_target(target) {
  setObjectName(QStringLiteral("Life"));
}

Life::~Life() { stopAndWait(); }

void Life::requestStop() {
  m_stop = true;
  *m_live = false;
}

bool Life::handOver(const char* method) {
  if (m_stop) return false;
  QObject* target = m_target.data();
  if (!target) return false;
  auto done = std::make_shared<QSemaphore>();
  auto live = m_live;
  // Queued to the target's thread with the target as context: a destroyed target drops it.
  const bool queued = QMetaObject::invokeMethod(
      target,
      [target, method, done, live] {
        if (*live) QMetaObject::invokeMethod(target, method, Qt::DirectConnection);
        done->release();
      },
      Qt::QueuedConnection);
  if (!queued) return false;
  while (!done->tryAcquire(1, 100)) {
    if (m_stop) return false;
  }
  return true;
}

void Life::run() {
  try {
    while (!m_stop) {
      if (!handOver("pollTick")) break;
      for (int i = 0; i < 25 && !m_stop; ++i) QThread::msleep(100);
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
