/*
 * Runs console report templates and supplies the default UI for it. DefaultConsoleReportUi fills
 * TConsoleReportUi with the console's dialogs, preview and designer. RunConsoleReport loads the
 * template, restricts it to the user, asks for a parameter and a period, runs it with progress,
 * and then shows a preview, or an error followed by the designer.
 */
#include "xqm6/reportmenu/reportrunner.h"

#include <QMessageBox>

#include "shared/report/reportengine.h"
#include "shared/reportui/reportdesigner.h"
#include "shared/reportui/reportpreview.h"
#include "shared/reportui/reportprogress.h"
#include "xqm6/reportmenu/reportdialogs.h"

TConsoleReportUi DefaultConsoleReportUi(QWidget* parent, TDBConnection* conn) {
  TConsoleReportUi ui;
  ui.askParameter = [parent](const QString& question, const QString& proposal) {
    Tform_param d(question, proposal, parent);
    // The result of exec is ignored, so the edited text is returned even when the dialog was
    // closed without Ok.
    d.exec();
    return d.answer();
  };
  ui.askPeriod = [parent]() -> std::optional<TConsolePeriod> {
    Tform_report d(parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.period();
  };
  ui.showError = [parent](const QString& text) { QMessageBox::critical(parent, QStringLiteral("Ошибка"), text); };
  ui.showPreview = [](const QVector<TReportPage>& pages, const QString& title) {
    // Each preview is a top-level window that deletes itself when closed.
    auto* p = new TReportPreview;
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->setPages(pages, title);
    p->show();
  };
  ui.openDesigner = [conn](const QString& path, const TResult& error) {
    // The designer builds with the template's own values; it owns its access to the database.
    auto data = std::make_shared<TReportDatabases>(conn);
    TReportRunOptions o;
    o.nullForMissingParams = true;
    auto* d = new TReportDesigner(path, data.get(), o);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->keepData(data);
    if (!error.ok()) d->showError(error);
    d->show();
  };
  return ui;
}

bool RunConsoleReport(const QString& path, const TConsoleReportParams& params, bool designer, TDBConnection& conn,
                      const TXqmUser& user, const TConsoleReportUi& ui) {
  TConsoleReport rep;
  TResult r = rep.load(path);
  std::optional<QString> answer;
  std::optional<TConsolePeriod> period;
  // Dialogs appear only for a template that loaded and has a ds1 statement. The user's filter goes
  // in before the questions are asked.
  if (r && !rep.statement().isEmpty()) {
    rep.restrictTo(user);
    if (rep.asksParameter()) answer = ui.askParameter(rep.parameterQuestion(), rep.parameterDefault());
    if (rep.asksPeriod()) {
      period = ui.askPeriod();
      if (!period) return false;  // not confirmed: nothing runs
    }
  }
  // In designer mode nothing runs; the designer opens on the loaded template.
  if (r && designer) {
    ui.openDesigner(path, TResult());
    return true;
  }
  TReportDocument doc;
  if (r) {
    // The databases wrapper lives only for the duration of the run.
    TReportDatabases data(&conn);
    r = RunReportWithProgress(nullptr, rep.tmpl(), data, rep.options(answer, period, params), doc);
  }
  if (!r) {
    // Cancelling during the run returns false without any message.
    if (r.error() == QString::fromUtf8(kReportCancelled)) return false;
    ui.showError(QStringLiteral("Произошла ошибка: \n\r\n\r") + r.text());
    // The designer then opens with the failure so it can show the error.
    ui.openDesigner(path, r);
    return false;
  }
  ui.showPreview(doc.pages(), rep.tmpl().name);
  return true;
}
