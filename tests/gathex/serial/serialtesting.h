#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <functional>
#include <mutex>

#include "gathex/core/serverstate.h"
#include "shared/log/logger.h"

// A station log that keeps its lines for the test to read.
class TCaptureLog : public TLogger {
 public:
  void WriteLine(const QString& text, int = 0) override {
    std::lock_guard lock(m_mutex);
    m_lines << text;
  }
  QStringList lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  bool contains(const QString& part) const {
    std::lock_guard lock(m_mutex);
    for (const QString& l : m_lines)
      if (l.contains(part)) return true;
    return false;
  }
  int count(const QString& part) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const QString& l : m_lines)
      if (l.contains(part)) ++n;
    return n;
  }
  void clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  QStringList m_lines;
};

// The server is "running" for the duration of a test.
struct TRunningScope {
  TRunningScope() { ServerRunning = true; }
  ~TRunningScope() { ServerRunning = false; }
};

// Waits (serving the main thread's events, which the supervision reports need) until the
// condition holds or the limit passes. The limit only bounds a failing test.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}
