/*
 * Exports a grid's model to an .xlsx file named after the definition and the current time, in the
 * temporary folder. Widths come from the grid's logical column order. On success the path is
 * returned through file, and the file is opened with the desktop's default program unless
 * OpenExportedFiles is false. A grid without a loaded definition only produces a warning box.
 */
#include "xqm6/app/gridexport.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include "xqm6/app/errorreport.h"
#include "xqm6/core/xlsxexport.h"
#include "xqm6/widgets/defgrid.h"

bool& OpenExportedFiles() {
  static bool open = true;
  return open;
}

bool ExportGrid(TDefGrid* grid, QWidget* parent, QString* file) {
  TDefTableModel* m = grid->model();
  if (m->def().name.isEmpty()) {
    QMessageBox::warning(parent, QStringLiteral("Экспорт"), QStringLiteral("Набор данных отсутствует!"));
    return false;
  }
  QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  QString name = m->def().name + QLatin1Char('_') +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".xlsx");
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  const QString path = dir + QLatin1Char('/') + name;
  // An export error goes through ReportError, so an installed sink receives it instead of a
  // window.
  if (const TResult r = ExportModelXlsx(*m, grid->presentWidths(), path); !r) {
    ReportError(QStringLiteral("Ошибка экспорта: ") + r.error(), parent);
    return false;
  }
  if (file) *file = path;
  if (OpenExportedFiles() && !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    QMessageBox::information(parent, QStringLiteral("Экспорт"),
                             QStringLiteral("Нет программы для таблиц. Файл сохранен: ") + path);
  }
  return true;
}
