/*
 * Writes report pages into a PDF file one at a time through TReportPdfSink. The first page decides
 * the route: when TReportPdfWriter can embed every text font of that page, pages go through
 * TPdfDocument; otherwise a QPdfWriter and a QPainter draw every page with PaintReportPage. An
 * error is kept in m_error, makes later addPage calls return false, and is reported by finish().
 */
#include "shared/report/reportpdf.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "shared/report/pdfdocument.h"
#include "shared/report/reportpainter.h"
#include "shared/report/reportpdfwriter.h"

namespace {
// 300 dots per inch; addQtPage gives the painter 300 / 25.4 ≈ 11.81 dots per millimetre.
constexpr int kResolution = 300;
const QString kSource = QStringLiteral("PDF");
const QString kCreator = QStringLiteral("tabulon");

QPageLayout layoutFor(const TReportPage& page) {
  // Zero margins put the painter's origin at the page's top left corner.
  return QPageLayout(QPageSize(page.size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}
}  // namespace

TReportPdfSink::TReportPdfSink(const QString& path, const QString& title) : m_path(path), m_title(title) {}

TReportPdfSink::~TReportPdfSink() {
  // A painter still open here, because finish() was not called or failed before ending it, is
  // ended.
  if (m_painter) m_painter->end();
}

bool TReportPdfSink::addPage(TReportPage&& page) {
  if (!m_error.isEmpty()) return false;
  if (m_writer) return addQtPage(page);
  if (!m_doc) {
    m_doc = std::make_unique<TPdfDocument>();
    m_pdf = std::make_unique<TReportPdfWriter>(*m_doc);
    // The switch is made before the document is opened, so the Qt writer starts on the same path
    // with nothing written yet.
    if (!m_pdf->embedsFontsOf(page)) {
      m_pdf.reset();
      m_doc.reset();
      return startQt(page) && addQtPage(page);
    }
    if (!m_doc->open(m_path)) {
      m_error = m_doc->error();
      return false;
    }
  }
  m_pdf->addPage(page);
  ++m_pages;
  if (!m_doc->ok()) {
    m_error = m_doc->error();
    return false;
  }
  return true;
}

bool TReportPdfSink::startQt(const TReportPage& page) {
  m_writer = std::make_unique<QPdfWriter>(m_path);
  m_writer->setResolution(kResolution);
  m_writer->setTitle(m_title);
  m_writer->setCreator(kCreator);
  m_writer->setPageLayout(layoutFor(page));
  m_painter = std::make_unique<QPainter>();
  if (!m_painter->begin(m_writer.get())) {
    m_error = QStringLiteral("cannot write %1").arg(m_path);
    return false;
  }
  return true;
}

bool TReportPdfSink::addQtPage(const TReportPage& page) {
  // begin() already made the first page with the first page's layout; later pages set their own
  // size before newPage().
  if (m_pages > 0) {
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
  if (!m_error.isEmpty()) return TResult::Fail(kSource, m_error);
  if (m_pages == 0) {
    // A report without pages still gives a readable (empty A4) file.
    TReportPage empty;
    // Goes through addPage, so either route makes the page.
    empty.size = QSizeF(210, 297);
    if (!addPage(std::move(empty))) return TResult::Fail(kSource, m_error);
  }
  if (m_pdf) {
    m_pdf->finish();
    const bool written = m_doc->finish(m_title, kCreator);
    m_pdf.reset();
    const QString error = m_doc->error();
    m_doc.reset();
    if (!written) {
      m_error = error;
      return TResult::Fail(kSource, m_error);
    }
    return {};
  }
  if (!m_painter->end()) return TResult::Fail(kSource, QStringLiteral("cannot finish %1").arg(m_path));
  m_painter.reset();
  m_writer.reset();
  return {};
}

TResult ExportReportPdf(const QVector<TReportPage>& pages, const QString& path, const QString& title) {
  TReportPdfSink sink(path, title);
  // Each page is copied so it can be moved into the sink; the first failure stops the loop and
  // finish() reports it.
  for (TReportPage p : pages)
    if (!sink.addPage(std::move(p))) break;
  return sink.finish();
}
