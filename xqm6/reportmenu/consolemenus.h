#pragma once
#include <QString>
#include <functional>

#include "shared/db/dbconnection.h"
#include "xqm6/core/xqmuser.h"
#include "xqm6/reports/consolereport.h"

class QMenu;
class QWidget;

// What a window's report items run with: the console's connection and user, the window's row.
struct TConsoleReportContext {
  QWidget* parent = nullptr;
  TDBConnection* conn = nullptr;
  const TXqmUser* user = nullptr;
  std::function<TConsoleReportParams()> row;  // the current row's parameters (may be empty)
  std::function<bool()> designer;             // true: items open the designer
  bool runSpreadsheets = false;               // the object map runs every file item as a template
};

// Adds the templates of a folder to a menu (a separator first when the menu has items).
void AddConsoleReportItems(QMenu* menu, const QString& folder, const TConsoleReportContext& context);
// "Конструктор отчетов" of the main window: picks a template under the folder and opens it.
void OpenReportDesigner(QWidget* parent, const QString& folder, TDBConnection* conn);
