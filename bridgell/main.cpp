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

namespace {
int g_signalPipe[2] = {-1, -1};
TServiceLog* g_log = nullptr;

// Qt's own warnings go to the service's log.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || !g_log) return;
  g_log->write(QStringLiteral("Qt: ") + text.simplified());
}

void onSignal(int) {
  const char c = 1;
  const ssize_t n = ::write(g_signalPipe[1], &c, 1);
  (void)n;
}

QString configPath(const QStringList& args) {
  const int i = args.indexOf(QStringLiteral("--config"));
  if (i > 0 && i + 1 < args.size()) return args.at(i + 1);
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Bridgell.ini"));
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Bridgell"));
  const QStringList args = QCoreApplication::arguments();
  if (args.contains(QStringLiteral("--help"))) {
    std::printf("usage: bridgell [--config FILE]   (default: Bridgell.ini beside the program)\n");
    return 0;
  }

  if (::pipe(g_signalPipe) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char c;
    const ssize_t n = ::read(g_signalPipe[0], &c, 1);
    (void)n;
    app.quit();
  });

  const QString iniPath = configPath(args);
  TConfig config;
  const bool read = config.load(iniPath);
  // Two services on one database would queue and deliver every event twice.
  QString identity = QStringLiteral("%1-%2-%3").arg(config.db_host).arg(config.db_port).arg(config.db_name);
  identity.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  QLockFile instance(QDir::temp().filePath(QStringLiteral("bridgell-%1.lock").arg(identity)));
  instance.setStaleLockTime(0);
  if (!instance.tryLock(0)) {
    std::fprintf(stderr, "bridgell: another bridgell already serves the database %s\n", qPrintable(identity));
    return 2;
  }
  TBridgellService service(config);
  if (!read) service.noteUnreadableConfig(iniPath);
  g_log = &service.context().log;
  qInstallMessageHandler(qtMessage);
  if (!service.start())
    std::fprintf(stderr, "bridgell: cannot open the log file in %s\n",
                 qPrintable(config.logFolder()));
  const int rc = app.exec();
  service.stop();
  qInstallMessageHandler(nullptr);
  g_log = nullptr;
  return rc;
}
