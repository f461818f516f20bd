#pragma once
#include <QString>
#include <QStringList>

// The reports of a folder: each template file shown by its name up to the first "."; outside the
// social mode the reports for social clients (names with "с событиями" or "без событий") are left
// out. Sorted by name.
struct TReportEntry {
  QString name;
  QString path;
};
QList<TReportEntry> ListReports(const QString& folder, bool socMode);

// Which settings panel a template gets from the variables it declares.
enum class TReportPanelKind { None, PeriodAndTree, PeriodAndFilter, PeriodOnly };
// Bits: 1 StDate, 2 FDate, 4 ObjID, 8 ObjName, 16 ObjFilter.
TReportPanelKind PanelForVariables(int declared);
