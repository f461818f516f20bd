#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "shared/report/reportengine.h"

class QLabel;
class QPlainTextEdit;
class TReportPreview;

// "Конструктор отчетов": the template's text beside a live preview. Saving writes the file and
// builds the report again; an error is shown under the text and its line is marked and selected.
class TReportDesigner : public QWidget {
  Q_OBJECT
 public:
  // data and options are what the report is built with (the owner keeps data alive).
  TReportDesigner(const QString& path, TReportDataAccess* data, TReportRunOptions options, QWidget* parent = nullptr);
  bool save();       // writes the text to the file, then rebuild()
  TResult rebuild(); // builds the preview from the text as it stands
  int errorLine() const { return m_errorLine; }
  QString errorText() const;
  QPlainTextEdit* editor() const { return m_edit; }
  TReportPreview* preview() const { return m_preview; }
  // Shows an error that happened elsewhere (the runner that opened the designer).
  void showError(const TResult& error);
  // The designer keeps the data access alive while it is open (for owners that go away first).
  void keepData(std::shared_ptr<TReportDataAccess> data) { m_kept = std::move(data); }

 private:
  QString m_path;
  TReportDataAccess* m_data;
  std::shared_ptr<TReportDataAccess> m_kept;
  TReportRunOptions m_options;
  QPlainTextEdit* m_edit;
  TReportPreview* m_preview;
  QLabel* m_error;
  int m_errorLine = 0;
};

// The line of a template error ("name:line" as its source), 0 when it has none.
int ReportErrorLine(const TResult& error);
