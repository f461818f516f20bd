/*
 * Connects the report folder menus to the runner. AddConsoleReportItems builds the menu through
 * BuildReportMenu with a click handler that runs RunConsoleReport using the window's context.
 * OpenReportDesigner lets the user pick a template file and opens the designer on it.
 */
#include "xqm6/reportmenu/consolemenus.h"

#include <QFileDialog>
#include <QMenu>

#include "shared/report/reporttemplate.h"
#include "xqm6/reportmenu/reportmenu.h"
#include "xqm6/reportmenu/reportrunner.h"

void AddConsoleReportItems(QMenu* menu, const QString& folder, const TConsoleReportContext& c) {
  if (!menu->actions().isEmpty()) menu->addSeparator();
  // The context is captured by value, so its functions and pointers are used when an item is
  // clicked and must still be valid then.
  BuildReportMenu(menu, folder, [c](const QString& path, TReportItemKind kind) {
    // A spreadsheet item does nothing unless runSpreadsheets is set, and then it runs like a
    // template.
    if (kind != TReportItemKind::Template && !c.runSpreadsheets) return;
    if (!c.conn || !c.user) return;
    // An empty row function gives no parameters, and an empty designer function means run.
    RunConsoleReport(path, c.row ? c.row() : TConsoleReportParams(), c.designer && c.designer(), *c.conn, *c.user,
                     DefaultConsoleReportUi(c.parent, c.conn));
  });
}

void OpenReportDesigner(QWidget* parent, const QString& folder, TDBConnection* conn) {
  const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Конструктор отчетов"), folder,
                                                    QStringLiteral("Шаблоны отчетов (*%1)").arg(QLatin1String(kReportExtension)));
  if (path.isEmpty()) return;
  // An empty TResult opens the designer with no error to show.
  DefaultConsoleReportUi(parent, conn).openDesigner(path, TResult());
}
