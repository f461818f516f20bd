/*
 * A paginated report viewer. TReportPreview holds the pages and the view state (current page,
 * marked item and zoom) and pushes them through refresh into a single TReportPageWidget inside a
 * scroll area; every change of state ends with refresh. TReportPageWidget sizes itself as the
 * page's millimetres times screen dots per millimetre times zoom. It paints the page with
 * PaintReportPage and then draws an orange box over the marked item. The toolbar drives
 * navigation, zoom, search, printing and export. Printing calls the same PaintReportPage at the
 * printer's resolution.
 */
#include "shared/reportui/reportpreview.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "shared/report/reportgrid.h"
#include "shared/report/reportpainter.h"

namespace {
// Logical DPI divided by 25.4 mm per inch. At 96 dpi this is about 3.78 dots per mm, so at zoom 1
// a page 210 mm wide is about 794 pixels.
double screenDotsPerMm(const QWidget* w) { return w->logicalDpiX() / 25.4; }
}  // namespace

TReportPageWidget::TReportPageWidget(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
}

// The page is borrowed from the preview's vector. The explicit resize is needed because the scroll
// area keeps the widget at its own size rather than following sizeHint.
void TReportPageWidget::setPage(const TReportPage* page, double zoom, int marked) {
  m_page = page;
  m_zoom = zoom;
  m_marked = marked;
  resize(sizeHint());
  update();
}

QSize TReportPageWidget::sizeHint() const {
  // With no page, a 100 by 100 blank placeholder.
  if (!m_page) return QSize(100, 100);
  const double k = screenDotsPerMm(this) * m_zoom;
  return QSize(qRound(m_page->size.width() * k), qRound(m_page->size.height() * k));
}

void TReportPageWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!m_page) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const double k = screenDotsPerMm(this) * m_zoom;
  PaintReportPage(p, *m_page, k);
  // A mark of -1, or an index beyond the page's items, draws nothing. The item rectangle is in
  // millimetres and is scaled by the same k as the page.
  if (m_marked >= 0 && m_marked < m_page->items.size()) {
    const QRectF r = m_page->items[m_marked].rect;
    p.setPen(QPen(QColor(255, 140, 0), 2));
    p.setBrush(QColor(255, 200, 0, 60));
    p.drawRect(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k));
  }
}

TReportPreview::TReportPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ReportPreview"));
  auto* tools = new QHBoxLayout;
  // Each button is named so it can be found by name, connected to its action and added to the
  // toolbar in the order of the calls.
  auto button = [&](const QString& text, const QString& name, auto slot) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setObjectName(name);
    connect(b, &QToolButton::clicked, this, slot);
    tools->addWidget(b);
    return b;
  };
  button(QStringLiteral("Печать"), QStringLiteral("btPrint"), [this] { print(); });
  button(QStringLiteral("Экспорт"), QStringLiteral("btExport"), [this] { exportReport(); });
  button(QStringLiteral("|<"), QStringLiteral("btFirst"), [this] { showPage(0); });
  // Prior and Next may step past either end; showPage clamps the index.
  button(QStringLiteral("<"), QStringLiteral("btPrior"), [this] { showPage(m_current - 1); });
  m_pageBox = new QSpinBox(this);
  m_pageBox->setObjectName(QStringLiteral("sePage"));
  m_pageBox->setMinimum(1);
  tools->addWidget(m_pageBox);
  m_pageCount = new QLabel(this);
  tools->addWidget(m_pageCount);
  button(QStringLiteral(">"), QStringLiteral("btNext"), [this] { showPage(m_current + 1); });
  // On an empty report this gives -1, but showPage returns before using it.
  button(QStringLiteral(">|"), QStringLiteral("btLast"), [this] { showPage(int(m_pages.size()) - 1); });
  m_zoomBox = new QComboBox(this);
  m_zoomBox->setObjectName(QStringLiteral("cbZoom"));
  // Each entry carries its factor as data, so "75%" carries 0.75. Index 2 is 100%, which matches
  // the default m_zoom of 1. No signal fires here because the connection is made later.
  for (int z : {50, 75, 100, 125, 150, 200, 300}) m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
  m_zoomBox->setCurrentIndex(2);
  tools->addWidget(m_zoomBox);
  m_find = new QLineEdit(this);
  m_find->setObjectName(QStringLiteral("edFind"));
  m_find->setPlaceholderText(QStringLiteral("Найти"));
  tools->addWidget(m_find);
  button(QStringLiteral("Найти далее"), QStringLiteral("btFind"), [this] {
    if (!findNext(m_find->text())) QMessageBox::information(this, windowTitle(), QStringLiteral("Текст не найден."));
  });
  tools->addStretch();
  m_scroll = new QScrollArea(this);
  m_scroll->setBackgroundRole(QPalette::Dark);
  m_scroll->setAlignment(Qt::AlignHCenter);
  m_page = new TReportPageWidget;
  m_scroll->setWidget(m_page);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(m_scroll);
  // The spin box counts from 1 and m_current from 0; showPage is called only when the page really
  // changes.
  connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) {
    if (v - 1 != m_current) showPage(v - 1);
  });
  connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this] { setZoom(m_zoomBox->currentData().toDouble()); });
  // Enter searches as well but, unlike the button, shows no message when nothing is found.
  connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(m_find->text()); });
  resize(900, 700);
}

void TReportPreview::setPages(QVector<TReportPage> pages, const QString& title) {
  m_pages = std::move(pages);
  m_title = title;
  setWindowTitle(title);
  m_current = 0;
  // New pages start on the first page with no mark.
  m_marked = -1;
  refresh();
}

void TReportPreview::showPage(int index) {
  if (m_pages.isEmpty()) return;
  index = qBound(0, index, int(m_pages.size()) - 1);
  // The mark survives only when the page stays the same, so the next find continues after it.
  if (index != m_current) m_marked = -1;
  m_current = index;
  refresh();
}

void TReportPreview::setZoom(double zoom) {
  // The combo box offers only 0.5 to 3, but callers may set any factor; it is clamped to 0.1..8.
  m_zoom = qBound(0.1, zoom, 8.0);
  refresh();
}

bool TReportPreview::findNext(const QString& text) {
  if (text.isEmpty() || m_pages.isEmpty()) return false;
  // The search starts after the marked item; with no mark (-1) it starts at item 0.
  int page = m_current, item = m_marked + 1;
  // Runs size+1 passes, so after wrapping it scans the starting page again, including the items
  // before the mark. With 3 pages starting on page 1, the order is 1, 2, 0, 1. Only Text items
  // match, and case is ignored.
  for (int step = 0; step <= m_pages.size(); ++step) {
    const auto& items = m_pages[page].items;
    for (; item < items.size(); ++item)
      if (items[item].kind == TReportItem::Kind::Text && items[item].text.contains(text, Qt::CaseInsensitive)) {
        m_current = page;
        m_marked = item;
        refresh();
        // The item's centre is converted from millimetres to pixels with the same factor the page
        // widget uses.
        m_scroll->ensureVisible(int(items[item].rect.center().x() * screenDotsPerMm(this) * m_zoom),
                                int(items[item].rect.center().y() * screenDotsPerMm(this) * m_zoom));
        return true;
      }
    page = (page + 1) % m_pages.size();
    item = 0;
  }
  return false;
}

bool TReportPreview::printTo(QPrinter& printer) {
  if (m_pages.isEmpty()) return false;
  printer.setDocName(m_title);
  // Full-page mode puts the origin at the paper corner, as page items are measured. The paper size
  // is taken from the first page only and used for every page.
  printer.setFullPage(true);
  printer.setPageSize(QPageSize(m_pages[0].size, QPageSize::Millimeter));
  QPainter p;
  if (!p.begin(&printer)) return false;
  // Dots per millimetre at the printer's resolution; 600 dpi gives about 23.6.
  const double k = printer.resolution() / 25.4;
  // A page number of 0 means no range was chosen, so every page prints. A chosen range is turned
  // into 0-based indexes with the end capped at the page count: pages 2 to 9 of 5 print indexes
  // 1..4.
  const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
  const int to = printer.toPage() > 0 ? qMin(printer.toPage(), int(m_pages.size())) - 1 : int(m_pages.size()) - 1;
  for (int i = from; i <= to; ++i) {
    // A new sheet is started only between pages, so the first page does not follow a blank one.
    if (i > from) printer.newPage();
    PaintReportPage(p, m_pages[i], k);
  }
  return p.end();
}

void TReportPreview::print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, int(m_pages.size()));
  if (dialog.exec() != QDialog::Accepted) return;
  if (!printTo(printer)) QMessageBox::critical(this, windowTitle(), QStringLiteral("Не удалось напечатать отчет."));
}

void TReportPreview::exportReport() {
  QString selected;
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Экспорт отчета"), m_title,
      QStringLiteral("PDF (*.pdf);;Excel (*.xlsx);;HTML (*.html);;CSV (*.csv);;Текст (*.txt)"), &selected);
  if (path.isEmpty()) return;
  QString file = path;
  // A name typed without an extension takes one from the chosen filter: "PDF (*.pdf)" gives "pdf)"
  // after the first dot, and removing ')' leaves "pdf".
  if (QFileInfo(file).suffix().isEmpty()) file += u'.' + selected.section(u'.', 1).remove(u')');
  const TResult r = ExportReport(m_pages, file, m_title);
  if (!r) QMessageBox::critical(this, windowTitle(), QStringLiteral("Ошибка экспорта: ") + r.text());
}

void TReportPreview::refresh() {
  const int n = int(m_pages.size());
  // Signals are blocked so that setting the maximum and value does not call showPage again through
  // valueChanged.
  m_pageBox->blockSignals(true);
  // At least 1, because the minimum is 1 even when there are no pages.
  m_pageBox->setMaximum(qMax(1, n));
  m_pageBox->setValue(m_current + 1);
  m_pageBox->blockSignals(false);
  m_pageCount->setText(QStringLiteral("из %1").arg(n));
  // With no pages the widget gets a null page and shows its blank placeholder.
  m_page->setPage(n ? &m_pages[m_current] : nullptr, m_zoom, m_marked);
}
