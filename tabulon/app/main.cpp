// tabulon: the report tool of the monitoring station.
//   tabulon "<database>" "<user>" "<password>" "<server>" "<port>" [socmode]
// The console leaves the password argument empty and hands the password in TABULON_DB_PASSWORD,
// so that other local users cannot read it from the process list.
#include <QApplication>
#include <QTextStream>
#include <cstdio>

#include "shared/cli/commandline.h"
#include "shared/reportui/reportcharts.h"
#include "tabulon/app/mainwindow.h"
#include "tabulon/core/singleinstance.h"
#include "tabulon/core/tabulonargs.h"

namespace {
void usage(std::FILE* to) {
  std::fprintf(to,
               "Report tool of the monitoring station.\n"
               "usage: tabulon [database user password [server port]] [socmode]\n"
               "  With a server and port the database is MySQL, otherwise a Firebird file.\n"
               "  An empty password is taken from the environment variable %s.\n"
               "  socmode lists the reports of the social service too.\n"
               "Exit codes: 0 closed, 2 bad command line.\n",
               kTabulonPasswordVariable);
}
}  // namespace

int main(int argc, char** argv) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--version") == 0 || qstrcmp(argv[i], "-v") == 0) {
      std::printf("tabulon %s\n", TABULON_VERSION);
      return kExitOk;
    }
    if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return kExitOk;
    }
    // Qt's own window options (with their value) are the only options besides these.
    bool qtOption = false;
    for (const TCliOption& o : QtWindowOptions())
      if (o.name == QString::fromLocal8Bit(argv[i])) qtOption = true;
    if (qtOption) {
      ++i;
      continue;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "tabulon: unknown argument \"%s\"\n\n", argv[i]);
      usage(stderr);
      return kExitUsage;
    }
    if (++positional > 6) {
      std::fprintf(stderr, "tabulon: too many arguments\n\n");
      usage(stderr);
      return kExitUsage;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tabulon"));
  QApplication::setApplicationVersion(QStringLiteral(TABULON_VERSION));
  const TTabulonArgs args = ParseTabulonArgs(app.arguments());
  qunsetenv(kTabulonPasswordVariable);  // programs started from here do not inherit it
  TSingleInstance instance(QStringLiteral("Tabulon"));
  if (!instance.claim()) return 0;
  InstallQtChartsPainter();
  // config.ini and reports/ lie beside the program, or in TABULON_HOME (the package's launcher
  // gives each user a folder of their own).
  const QString home = qEnvironmentVariableIsSet("TABULON_HOME") ? qEnvironmentVariable("TABULON_HOME")
                                                                  : QApplication::applicationDirPath();
  TFormMain_RM window(args, home, QStringLiteral(TABULON_VERSION));
  QObject::connect(&instance, &TSingleInstance::raiseRequested, &window, [&window] {
    window.showNormal();
    window.raise();
    window.activateWindow();
  });
  window.show();
  return app.exec();
}
