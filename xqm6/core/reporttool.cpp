/*
 * Locates and starts the external report tool with the connection's values. The arguments carry
 * everything but the password, which goes into the child's environment. The program is looked up
 * in the console's reports folder first and then on the PATH, and it is started detached in its
 * own folder.
 */
#include "xqm6/core/reporttool.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
const QString kPasswordVariable = QStringLiteral("TABULON_DB_PASSWORD");
}

QStringList ReportToolArguments(const TDBParams& p, int socMode) {
  // The order is positional: database, user, an empty password slot, host, port. Mode 1 appends
  // "socmode" as a sixth argument; other modes add nothing.
  QStringList a{p.database, p.user, QString(), p.host, QString::number(p.port)};
  if (socMode == 1) a << QStringLiteral("socmode");
  return a;
}

QProcessEnvironment ReportToolEnvironment(const TDBParams& p, QProcessEnvironment base) {
  base.insert(kPasswordVariable, p.password);
  return base;
}

QString ReportToolProgram(const QString& appDir) {
  const QStringList candidates = {appDir + QStringLiteral("/reports/Lumbra/Tabulon.exe"),
                                  appDir + QStringLiteral("/reports/Lumbra/tabulon"),
                                  appDir + QStringLiteral("/reports/Lumbra/Tabulon")};
  // The first candidate that is an executable file wins; the list covers a Windows name and Unix
  // names.
  for (const QString& c : candidates) {
    const QFileInfo fi(c);
    if (fi.isFile() && fi.isExecutable()) return c;
  }
  return QStandardPaths::findExecutable(QStringLiteral("tabulon"));
}

bool LaunchReportTool(const QString& appDir, const TDBParams& p, int socMode) {
  const QString program = ReportToolProgram(appDir);
  if (program.isEmpty()) return false;
  QProcess process;
  process.setProgram(program);
  process.setArguments(ReportToolArguments(p, socMode));
  process.setProcessEnvironment(ReportToolEnvironment(p));
  // The tool runs in its own folder, so paths relative to the tool resolve there and not in the
  // console's folder.
  process.setWorkingDirectory(QFileInfo(program).absolutePath());
  return process.startDetached();
}
