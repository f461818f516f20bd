/*
 * Lists a folder's template files and picks a settings panel from a template's variable bits.
 */
#include "tabulon/core/reportlist.h"

#include <QDir>

#include "shared/report/reporttemplate.h"

QList<TReportEntry> ListReports(const QString& folder, bool socMode) {
  QList<TReportEntry> out;
  const QDir dir(folder);
  const QStringList files =
      dir.entryList({QStringLiteral("*") + QLatin1String(kReportExtension)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& f : files) {
    // Everything before the first dot, so "a.b" plus the extension shows as "a".
    const QString name = f.section(u'.', 0, 0);
    if (!socMode && (name.contains(QStringLiteral("с событиями")) || name.contains(QStringLiteral("без событий"))))
      continue;
    out.push_back({name, dir.filePath(f)});
  }
  return out;
}

TReportPanelKind PanelForVariables(int declared) {
  // Without StDate there is no panel at all. ObjID wins over ObjFilter, so bits 1|4|16 give
  // PeriodAndTree.
  if (!(declared & 1)) return TReportPanelKind::None;
  if (declared & 4) return TReportPanelKind::PeriodAndTree;
  if (declared & 16) return TReportPanelKind::PeriodAndFilter;
  return TReportPanelKind::PeriodOnly;
}
