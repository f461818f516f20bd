#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>

#include "xqm6/reports/consolereport.h"

class QMenu;

// Menus built from a folder of report templates: a submenu per subfolder (in the order the file
// system lists them), then the "*.xls" files (kind 1), then our templates (kind 2), captioned with
// the file name less its last four characters; "(пусто)" when nothing is there.
enum class TReportItemKind { Spreadsheet = 1, Template = 2 };
using TReportClick = std::function<void(const QString& path, TReportItemKind kind)>;
void BuildReportMenu(QMenu* menu, const QString& folder, const TReportClick& click);
// True when the folder (or a subfolder) holds a template.
bool FolderHasReports(const QString& folder);

// The parameters a window's row passes: its integer fields, names in lower case.
TConsoleReportParams RowReportParams(const QVariantMap& row);
