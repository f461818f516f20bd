/*
 * Holds the receiving server's process-wide state. Plain atomics are read directly by every
 * thread, while the folder and start-time values sit behind one mutex and are returned as copies.
 * The running flag has no storage of its own: it reads and writes the single stop signal.
 */
#include "gathex/core/serverstate.h"

#include <QDir>
#include <mutex>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "gathex/settings/globalsettings.h"
#include "shared/log/logsettings.h"

TServerRunningFlag ServerRunning;
std::atomic<bool> ShuttingDown{false};
std::atomic<bool> ForceNewTerminalFeatures{false};
std::atomic<int> Vistrel5Connections{0};
std::atomic<int> Vistrel5ListenPort{0};
std::atomic<int> KnownObjectConnections{0};

namespace {
std::mutex g_lock;
QString g_exeDir;
QString g_runLogDir;
QDateTime g_start;

QString withSlash(QString dir) {
  // An empty folder stays empty rather than becoming "/", so an unset ExeDir or RunLogDir still
  // reads as empty.
  if (!dir.isEmpty() && !dir.endsWith('/')) dir += '/';
  return dir;
}
}  // namespace

QString ExeDir() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_exeDir;
}

void SetExeDir(const QString& dir) {
  std::lock_guard<std::mutex> g(g_lock);
  g_exeDir = withSlash(dir);
}

QString RunLogDir() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_runLogDir;
}

void SetRunLogDir(const QString& dir) {
  std::lock_guard<std::mutex> g(g_lock);
  g_runLogDir = withSlash(dir);
}

QString BuildRunLogDir(const QString& logRoot, const QDateTime& start) {
  // The same date and time texts the loggers use when they move on at midnight.
  return withSlash(logRoot) + ColonToPoint(LogDateText(start)) + '/' +
         ColonToPoint(LogTimeText(start)) + '/';
}

QDateTime StartInstant() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_start;
}

void SetStartInstant(const QDateTime& t) {
  std::lock_guard<std::mutex> g(g_lock);
  g_start = t;
}

bool ParseCommandLine(const QStringList& args) {
  const bool on = args.contains(QStringLiteral("-iV"), Qt::CaseSensitive);
  ForceNewTerminalFeatures = on;
  return on;
}

TStopSignal& ServerStopSignal() {
  // Never freed: a worker that has not ended by the time the process exits may still wait on it.
  static TStopSignal* const signal = [] {
    // The signal is created raised, so ServerRunning reads false until start-up lowers it.
    auto* s = new TStopSignal;
    s->raise();
    return s;
  }();
  return *signal;
}

TServerRunningFlag& TServerRunningFlag::operator=(bool running) {
  if (running) ServerStopSignal().reset();
  else ServerStopSignal().raise();
  return *this;
}

// Returns true only when the full ms elapsed with the signal still lowered.
bool PauseWhileRunning(int ms) { return !ServerStopSignal().waitFor(ms); }

bool SetKeepAlive(qintptr socket, int timeoutSec) {
  // A timeout of 0 leaves the socket as it is and counts as success.
  if (timeoutSec == 0) return true;
  const int fd = static_cast<int>(socket);
  int on = 1;
  int idle = timeoutSec;
  int interval = 1;
  bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
  // Each option is still tried after an earlier one failed, because the setsockopt call is
  // evaluated before "&& ok". With timeoutSec 30, probes begin after 30 s idle and repeat every
  // second, and the probe count stays the system default.
  ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 && ok;
  ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
  return ok;
}

bool SetKeepAlive(qintptr socket) { return SetKeepAlive(socket, Global().SocketsTimeOut); }
