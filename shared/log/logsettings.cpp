/*
 * Holds the log root and a replaceable clock behind one mutex. LogNow and LogNowMs copy the clock
 * under the lock and call it outside it, so a slow test clock never blocks SetLogRoot or other
 * readers.
 */
#include "shared/log/logsettings.h"

#include <mutex>

std::atomic<bool> WriteLogs{true};

namespace {
std::mutex g_mutex;
QString g_logRoot;
// Empty until SetLogClock gives it a function; empty means the system clock.
LogClock g_clock;
}  // namespace

QString LogRoot() {
  std::lock_guard lock(g_mutex);
  return g_logRoot;
}

void SetLogRoot(const QString& root) {
  std::lock_guard lock(g_mutex);
  g_logRoot = root;
  // An empty root stays empty; any other root gets one trailing slash, so "logs" becomes "logs/"
  // and callers can append a relative path directly.
  if (!g_logRoot.isEmpty() && !g_logRoot.endsWith(QLatin1Char('/'))) g_logRoot += QLatin1Char('/');
}

QString ColonToPoint(const QString& text) {
  QString s = text;
  return s.replace(QLatin1Char(':'), QLatin1Char('.'));
}

QString LogDateText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy")); }
QString LogTimeText(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }
QString LogStampText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

void SetLogClock(LogClock clock) {
  std::lock_guard lock(g_mutex);
  g_clock = std::move(clock);
}

namespace {
// The clock a test set, copied so that it runs outside the lock; empty for the system clock.
LogClock testClock() {
  std::lock_guard lock(g_mutex);
  return g_clock;
}
}  // namespace

QDateTime LogNow() {
  const LogClock clock = testClock();
  return clock ? clock() : QDateTime::currentDateTime();
}

qint64 LogNowMs() {
  const LogClock clock = testClock();
  return clock ? clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}
