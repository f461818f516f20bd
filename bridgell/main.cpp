// bridgell: passes archived events of chosen objects on to Dovuz-Reviveda gateways over HTTPS.
// Runs in the foreground (under systemd); SIGTERM or SIGINT stops it in order.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "bridgell/core/service.h"
#include "shared/cli/commandline.h"
#include "shared/ini/inifile.h"

namespace {
// Self-pipe: the signal handler writes one byte to the write end, and a notifier on the read end
// quits the event loop on the main thread, outside the handler.
int g_signalPipe[2] = {-1, -1};
// Set only while the service exists; qtMessage drops messages before it is set and after it is
// cleared.
TServiceLog* g_log = nullptr;

// Qt's own warnings go to the service's log.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  // Debug messages are dropped, and the rest are flattened to one line.
  if (type == QtDebugMsg || !g_log) return;
  g_log->write(QStringLiteral("Qt: ") + text.simplified());
}

void onSignal(int) {
  const char c = 1;
  // write() is one of the calls a signal handler may make. Its result is ignored because nothing
  // more can be done inside the handler.
  const ssize_t n = ::write(g_signalPipe[1], &c, 1);
  (void)n;
}

// Another bridgell already serves the same database.
constexpr int kExitAlreadyRunning = 3;

TCliSpec commandLine() {
  TCliSpec spec;
  spec.program = QStringLiteral("bridgell");
  spec.version = QStringLiteral(BRIDGELL_VERSION);
  spec.summary = QStringLiteral("Passes archived events to Dovuz-Reviveda gateways; SIGTERM or SIGINT stops it.");
  spec.options = {{QStringLiteral("--config"), QStringLiteral("FILE"),
                   QStringLiteral("settings file (default: Bridgell.ini beside the program)")}};
  spec.exitCodes = QStringLiteral(
      "  0   stopped in order\n"
      "  1   could not start\n"
      "  2   bad command line\n"
      "  3   another bridgell already serves this database\n"
      "  78  settings file unreadable or malformed (path and line on the error stream)\n");
  return spec;
}

QString configPath(const TCliResult& cli) {
  const QStringList given = cli.values(QStringLiteral("--config"));
  // When --config is given more than once, the last value wins.
  if (!given.isEmpty()) return given.last();
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Bridgell.ini"));
}
}  // namespace

int main(int argc, char** argv) {
  TCliResult cli;
  // A non-negative code from HandleCommandLine ends the program with that code before Qt starts.
  if (const int code = HandleCommandLine(commandLine(), argc, argv, &cli); code >= 0) return code;
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Bridgell"));
  QCoreApplication::setApplicationVersion(QStringLiteral(BRIDGELL_VERSION));
  const QString iniPath = configPath(cli);
  QString settingsError;
  // The file is checked before anything else starts, so a malformed file exits with kExitSettings
  // and its error on stderr.
  if (!CheckSettingsFile(iniPath, &settingsError)) {
    std::fprintf(stderr, "bridgell: %s\n", settingsError.toUtf8().constData());
    return kExitSettings;
  }

  // The pipe must exist before the handlers are installed, because onSignal writes to it.
  if (::pipe(g_signalPipe) != 0) return kExitFailed;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char c;
    // Reading the byte drains the pipe so the notifier does not fire again for the same signal.
    // quit() ends app.exec(), and main goes on to stop the service.
    const ssize_t n = ::read(g_signalPipe[0], &c, 1);
    (void)n;
    app.quit();
  });

  TConfig config;
  // A failed load is not fatal: the service is still built and is told of the unreadable file, and
  // the lock name uses whatever database fields load left.
  const bool read = config.load(iniPath);
  // Two services on one database would queue and deliver every event twice.
  QString identity = QStringLiteral("%1-%2-%3").arg(config.db_host).arg(config.db_port).arg(config.db_name);
  // Host "dbhost", port 3306 and name "my base" give "dbhost-3306-my_base", a name that is safe to
  // use in a file name.
  identity.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  QLockFile instance(QDir::temp().filePath(QStringLiteral("bridgell-%1.lock").arg(identity)));
  // With 0, the lock file is not treated as stale because of its age.
  instance.setStaleLockTime(0);
  // tryLock(0) does not wait: a second instance on the same database exits at once.
  if (!instance.tryLock(0)) {
    std::fprintf(stderr, "bridgell: another bridgell already serves the database %s\n", qPrintable(identity));
    return kExitAlreadyRunning;
  }
  TBridgellService service(config);
  if (!read) service.noteUnreadableConfig(iniPath);
  g_log = &service.context().log;
  qInstallMessageHandler(qtMessage);
  // A failed start is reported but does not end the program; the event loop still runs until a
  // signal arrives.
  if (!service.start())
    std::fprintf(stderr, "bridgell: cannot open the log file in %s\n",
                 qPrintable(config.logFolder()));
  const int rc = app.exec();
  // The service stops while g_log is still set, so Qt warnings during the stop still reach the
  // log. The handler and g_log are cleared before the service is destroyed at the end of main.
  service.stop();
  qInstallMessageHandler(nullptr);
  g_log = nullptr;
  return rc;
}
