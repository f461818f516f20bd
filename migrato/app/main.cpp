// migrato: copies a Firebird database of the monitoring station into a new MySQL database.
//   migrato [options]              the window, its fields filled from the options
//   migrato --headless [options]   the copy without a window, printing progress (--help lists them)
#include <QApplication>
#include <QTextStream>
#include <cstdio>

#include "migrato/app/headless.h"
#include "migrato/app/mainwindow.h"
#include "migrato/app/options.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--version") == 0 || qstrcmp(argv[i], "-v") == 0) {
      std::printf("migrato %s\n", MIGRATO_VERSION);
      return kExitDone;
    }
  }
  bool headless = false;
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], "--headless") == 0 || qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0)
      headless = true;
  if (headless) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TMigratoOptions options;
    QString message;
    if (!ParseMigratoOptions(app.arguments(), &options, &message)) {
      if (options.helpShown) {
        out << message << Qt::endl;
        return kExitDone;
      }
      QTextStream(stderr) << message << Qt::endl;
      return kExitUsage;
    }
    return RunHeadless(options, out);
  }
  QApplication app(argc, argv);
  TMigratoOptions options;
  QString message;
  if (!ParseMigratoOptions(app.arguments(), &options, &message)) {
    QTextStream(stderr) << message << Qt::endl;
    return options.helpShown ? kExitDone : kExitUsage;
  }
  Tform_main window(options.settings);
  window.show();
  return app.exec();
}
