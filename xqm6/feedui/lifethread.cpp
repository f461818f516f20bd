#include "xqm6/feedui/lifethread.h"

#include <QCoreApplication>

Life::Life(QObject* target, QObject* parent) : QThread(parent), m_target(target) {
  setObjectName(QStringLiteral("Life"));
}

Life::~Life() { stopAndWait(); }

bool Life::handOver(const char* method) {
  if (m_stop) return false;
  QObject* target = m_target.data();
  if (!target) return false;
  return QMetaObject::invokeMethod(target, method, Qt::BlockingQueuedConnection);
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
  m_stop = true;
  if (!isRunning()) return;
  if (QThread::currentThread() == thread()) {
    while (!wait(20)) QCoreApplication::processEvents();
  } else {
    wait();
  }
}
