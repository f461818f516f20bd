#pragma once
#include <QString>
#include <QVector>
#include <memory>

#include "shared/report/reportpage.h"
#include "shared/result/result.h"

class QPainter;
class QPdfWriter;
class TPdfDocument;
class TReportPdfWriter;

// Writes pages into a PDF file as they come, so a long report never holds more than the page
// in hand. finish() closes the file; a failure to open it stops the run at the first page.
// Pages are written by our own PDF writer (embedded TrueType subsets, one compressed content
// stream per page); when the first page needs a font without TrueType outlines, the whole
// document is drawn through Qt's PDF writer instead.
class TReportPdfSink final : public TReportPageSink {
 public:
  TReportPdfSink(const QString& path, const QString& title);
  ~TReportPdfSink() override;
  bool addPage(TReportPage&& page) override;
  TResult finish();

 private:
  bool startQt(const TReportPage& page);
  bool addQtPage(const TReportPage& page);

  QString m_path;
  QString m_title;
  std::unique_ptr<TPdfDocument> m_doc;
  std::unique_ptr<TReportPdfWriter> m_pdf;
  std::unique_ptr<QPdfWriter> m_writer;
  std::unique_ptr<QPainter> m_painter;
  QString m_error;
  int m_pages = 0;
};

TResult ExportReportPdf(const QVector<TReportPage>& pages, const QString& path, const QString& title);
