#pragma once
#include <QString>
#include <QVector>
#include <memory>

#include "shared/report/reportpage.h"
#include "shared/result/result.h"

class QPainter;
class QPdfWriter;

// Writes pages into a PDF file as they come, so a long report never holds more than the page
// in hand. finish() closes the file; a failure to open it stops the run at the first page.
class TReportPdfSink final : public TReportPageSink {
 public:
  TReportPdfSink(const QString& path, const QString& title);
  ~TReportPdfSink() override;
  bool addPage(TReportPage&& page) override;
  TResult finish();

 private:
  QString m_path;
  QString m_title;
  std::unique_ptr<QPdfWriter> m_writer;
  std::unique_ptr<QPainter> m_painter;
  QString m_error;
  int m_pages = 0;
};

TResult ExportReportPdf(const QVector<TReportPage>& pages, const QString& path, const QString& title);
