#include "xqm6/core/reporttool.h"

#include <QFileInfo>
#include <QProcess>

QStringList ReportToolArguments(const TDBParams& p, int socMode) {
  QStringList a{p.database, p.user, p.password, p.host, QString::number(p.port)};
  if (socMode == 1) a << QStringLiteral("socmode");
  return a;
}

QString ReportToolProgram(const QString& appDir) {
  const QStringList candidates = {appDir + QStringLiteral("/reports/Lumbra/Tabulon.exe"),
                                  appDir + QStringLiteral("/reports/Lumbra/tabulon"),
                                  appDir + QStringLiteral("/reports/Lumbra/Tabulon")};
  for (const QString& c : candidates) {
    const QFileInfo fi(c);
    if (fi.isFile() && fi.isExecutable()) return c;
  }
  return QString();
}

bool LaunchReportTool(const QString& appDir, const TDBParams& p, int socMode) {
  const QString program = ReportToolProgram(appDir);
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, ReportToolArguments(p, socMode), appDir + QStringLiteral("/reports/Lumbra"));
}
