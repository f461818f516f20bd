#include "shared/reportui/reportprogress.h"

#include <QApplication>
#include <QProgressDialog>

TResult RunReportWithProgress(QWidget* parent, const TReportTemplate& tmpl, TReportDataAccess& data,
                              TReportRunOptions options, TReportPageSink& sink) {
  QProgressDialog dialog(QStringLiteral("Построение отчета \"%1\"...").arg(tmpl.name), QStringLiteral("Прервать"), 0, 100,
                         parent);
  dialog.setObjectName(QStringLiteral("ReportProgress"));
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setMinimumDuration(500);
  auto outer = options.progress;
  options.progress = [&](int done, int total) {
    // Rows are counted as they come; until a report knows how many there are (its second pass),
    // the bar only shows that work goes on.
    dialog.setMaximum(qMax(0, total));
    dialog.setValue(done);
    QCoreApplication::processEvents();
    if (outer && !outer(done, total)) return false;
    return !dialog.wasCanceled();
  };
  TReportEngine engine(tmpl, data);
  return engine.run(options, sink);
}
