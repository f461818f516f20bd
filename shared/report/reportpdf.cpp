#include "shared/report/reportpdf.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "shared/report/reportpainter.h"

namespace {
constexpr int kResolution = 300;
QPageLayout layoutFor(const TReportPage& page) {
  return QPageLayout(QPageSize(page.size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}
}  // namespace

TReportPdfSink::TReportPdfSink(const QString& path, const QString& title) : m_path(path), m_title(title) {}

TReportPdfSink::~TReportPdfSink() {
  if (m_painter) m_painter->end();
}

bool TReportPdfSink::addPage(TReportPage&& page) {
  if (!m_error.isEmpty()) return false;
  if (!m_writer) {
    m_writer = std::make_unique<QPdfWriter>(m_path);
    m_writer->setResolution(kResolution);
    m_writer->setTitle(m_title);
    m_writer->setCreator(QStringLiteral("tabulon"));
    m_writer->setPageLayout(layoutFor(page));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
      m_error = QStringLiteral("cannot write %1").arg(m_path);
      return false;
    }
  } else {
    m_writer->setPageLayout(layoutFor(page));
    if (!m_writer->newPage()) {
      m_error = QStringLiteral("cannot add a page to %1").arg(m_path);
      return false;
    }
  }
  PaintReportPage(*m_painter, page, kResolution / 25.4);
  ++m_pages;
  return true;
}

TResult TReportPdfSink::finish() {
  if (!m_error.isEmpty()) return TResult::Fail(QStringLiteral("PDF"), m_error);
  if (!m_painter) {
    // A report without pages still gives a readable (empty A4) file.
    TReportPage empty;
    empty.size = QSizeF(210, 297);
    if (!addPage(std::move(empty))) return TResult::Fail(QStringLiteral("PDF"), m_error);
  }
  if (!m_painter->end()) return TResult::Fail(QStringLiteral("PDF"), QStringLiteral("cannot finish %1").arg(m_path));
  m_painter.reset();
  m_writer.reset();
  return {};
}

TResult ExportReportPdf(const QVector<TReportPage>& pages, const QString& path, const QString& title) {
  TReportPdfSink sink(path, title);
  for (TReportPage p : pages)
    if (!sink.addPage(std::move(p))) break;
  return sink.finish();
}
