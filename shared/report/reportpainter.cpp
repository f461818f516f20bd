/*
 * Draws laid-out report pages with a QPainter, in drawing units of a tenth of a millimetre.
 * PaintReportPage paints each item's background and content in page order, then strokes all
 * borders in a second pass. One-line texts are shaped once per thread and font by FontCache and
 * placed by hand as glyph runs, while wrapped texts go through QPainter::drawText. Charts go to
 * the chart painter set by SetReportChartPainter, or to PaintPlainChart when none is set.
 * ReportFont, ReportTextBox, ReportAlignedX and ReportTextIsCut give other page writers the same
 * sizing and placement.
 */
#include "shared/report/reportpainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QTextLayout>
#include <QtMath>
#include <cmath>
#include <optional>

namespace {

constexpr double kUnitsPerMm = kReportUnitsPerMm;

// One chart painter for the whole program, made on first use; while it holds no function,
// PaintReportChart falls back to PaintPlainChart.
TReportChartPainter& chartPainter() {
  static TReportChartPainter p;
  return p;
}

// Millimetres to drawing units: a 20 × 5 mm item becomes 200 × 50 units.
QRectF units(const QRectF& mm) {
  return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
}

// One line of text shaped once: its glyphs and its advance. A long report prints the same names,
// events and numbers again and again, and shaping is most of what drawing a text costs; the
// glyphs drawn are the ones drawText would shape for the same font and text.
struct ShapedLine {
  QList<QGlyphRun> runs;
  double width = 0;
};

// A font of the report with its metrics and its shaped lines. Kept per thread (fonts and glyph
// runs belong to the thread that made them) and bounded: a full cache starts over.
class FontCache {
 public:
  explicit FontCache(const TReportStyle& s) : font(ReportFont(s)), metrics(font) {}
  const ShapedLine& shaped(const QString& text) {
    auto it = m_lines.constFind(text);
    if (it != m_lines.cend()) return *it;
    // The cache is not trimmed entry by entry: at kMaxLines lines it is emptied and refills with
    // the texts drawn next.
    if (m_lines.size() >= kMaxLines) m_lines.clear();
    ShapedLine line;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    layout.endLayout();
    // An invalid line leaves width 0 and no runs, so such a text draws nothing.
    if (l.isValid()) {
      line.width = l.horizontalAdvance();
      line.runs = layout.glyphRuns();
      // Glyph positions are taken from the line's top; the painter places them by the baseline.
      for (QGlyphRun& run : line.runs) {
        QList<QPointF> pos = run.positions();
        for (QPointF& p : pos) p.ry() -= l.ascent();
        run.setPositions(pos);
      }
    }
    return *m_lines.insert(text, std::move(line));
  }
  const QFont font;
  const QFontMetricsF metrics;

 private:
  static constexpr int kMaxLines = 2048;
  QHash<QString, ShapedLine> m_lines;
};

std::shared_ptr<FontCache> fontFor(const TReportStyle& s) {
  // Keyed by the four style fields that make the font, e.g. family Arial, size 10, bold gives
  // "Arial/10b-". At 64 fonts the table is emptied; a FontCache still held by a caller lives on
  // through its shared_ptr.
  thread_local QHash<QString, std::shared_ptr<FontCache>> fonts;
  const QString key = s.fontFamily + QLatin1Char('/') + QString::number(s.fontSize) + (s.bold ? u'b' : u'-') +
                      (s.italic ? u'i' : u'-');
  auto it = fonts.find(key);
  if (it == fonts.end()) {
    if (fonts.size() >= 64) fonts.clear();
    it = fonts.insert(key, std::make_shared<FontCache>(s));
  }
  return *it;
}

// Images by path, loaded once and kept for the program's life; a path that fails to load stays
// cached as a null image, which the caller skips.
const QImage& picture(const QString& path) {
  static QHash<QString, QImage> cache;
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.insert(path, QImage(path));
  return *it;
}

// border is a bit mask: 1 left, 2 top, 4 right, 8 bottom; 9 draws left and bottom.
void paintBorders(QPainter& p, const QRectF& r, int border) {
  if (border & 1) p.drawLine(r.topLeft(), r.bottomLeft());
  if (border & 2) p.drawLine(r.topLeft(), r.topRight());
  if (border & 4) p.drawLine(r.topRight(), r.bottomRight());
  if (border & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
}

}  // namespace

QFont ReportFont(const TReportStyle& s) {
  QFont f(s.fontFamily);
  // Points to pixels of a tenth of a millimetre: 10 pt × 25.4 / 72 × 10 ≈ 35.28, rounded to 35,
  // and never below 1.
  f.setPixelSize(qMax(1, qRound(s.fontSize * 25.4 / 72.0 * kUnitsPerMm)));
  f.setBold(s.bold);
  f.setItalic(s.italic);
  return f;
}

// 5 units is half a millimetre, taken off left and right only.
QRectF ReportTextBox(const QRectF& rect) { return rect.adjusted(5, 0, -5, 0); }

// Right wins over centre and anything else starts at the left: for a box from 100 to 300 and width
// 50, right gives 250 and centred 175.
double ReportAlignedX(const QRectF& box, Qt::Alignment align, double width) {
  if (align & Qt::AlignRight) return box.right() - width;
  if (align & Qt::AlignHCenter) return box.left() + (box.width() - width) / 2;
  return box.left();
}

// Measures with the same shaped line the painter draws, so the answer matches what PaintReportPage
// cuts; wrapped texts and non-text items are never cut.
bool ReportTextIsCut(const TReportItem& item) {
  if (item.kind != TReportItem::Kind::Text || item.style.wrap) return false;
  return fontFor(item.style)->shaped(item.text).width > ReportTextBox(units(item.rect)).width();
}

void SetReportChartPainter(TReportChartPainter painter) { chartPainter() = std::move(painter); }

void PaintReportChart(QPainter& p, const QRectF& rect, const TReportChartData& chart) {
  if (chartPainter()) chartPainter()(p, rect, chart);
  else PaintPlainChart(p, rect, chart);
}

void PaintReportPage(QPainter& p, const TReportPage& page, double dotsPerMm) {
  p.save();
  // From here on coordinates are drawing units; at 300 dpi (about 11.81 dots per mm) one unit is
  // about 1.181 device pixels.
  p.scale(dotsPerMm / kUnitsPerMm, dotsPerMm / kUnitsPerMm);
  std::shared_ptr<FontCache> font;
  TReportStyle last;
  for (const auto& item : page.items) {
    const QRectF r = units(item.rect);
    if (item.style.background.isValid()) p.fillRect(r, item.style.background);
    switch (item.kind) {
      case TReportItem::Kind::Text: {
        const TReportStyle& s = item.style;
        // The font is looked up again only when a font field differs from the last text's, so a
        // run of cells in one style reuses the cache and the painter's font.
        if (!font || s.fontFamily != last.fontFamily || s.fontSize != last.fontSize || s.bold != last.bold ||
            s.italic != last.italic) {
          font = fontFor(s);
          p.setFont(font->font);
          last = s;
        }
        if (p.pen().color() != s.color) p.setPen(s.color);
        const QRectF box = ReportTextBox(r);
        if (s.wrap) {
          p.drawText(box, int(s.align) | Qt::TextWordWrap, item.text);
          break;
        }
        // One line placed by hand: no clip region per text (which a PDF pays for in size and
        // time); a text too wide is cut with "…".
        const ShapedLine* line = &font->shaped(item.text);
        // The cut text is shaped and cached like any other, so a text cut the same way on many
        // rows is shaped once.
        if (line->width > box.width()) line = &font->shaped(font->metrics.elidedText(item.text, Qt::ElideRight, box.width()));
        const double x = ReportAlignedX(box, s.align, line->width);
        // The baseline centres the ascent-to-descent span in the box: top 100, height 50, ascent
        // 30, descent 8 gives 100 + (50 + 30 − 8) / 2 = 136.
        const QPointF origin(x, box.top() + (box.height() + font->metrics.ascent() - font->metrics.descent()) / 2);
        for (const QGlyphRun& run : line->runs) p.drawGlyphRun(origin, run);
        break;
      }
      case TReportItem::Kind::Picture: {
        const QImage& img = picture(item.text);
        if (!img.isNull()) {
          // Fitted inside the rectangle with its aspect ratio kept and anchored at the top left: a
          // 400 × 200 image in a 100 × 100 rectangle becomes 100 × 50.
          QSizeF s = img.size().scaled(r.size().toSize(), Qt::KeepAspectRatio);
          p.drawImage(QRectF(r.topLeft(), s), img);
        }
        break;
      }
      case TReportItem::Kind::Line:
        p.setPen(QPen(item.style.color, 3));
        // Horizontal along the top edge when wider than tall, otherwise vertical down the left
        // edge; the pen is 3 units, 0.3 mm.
        p.drawLine(r.topLeft(), r.height() < r.width() ? QPointF(r.right(), r.top()) : QPointF(r.left(), r.bottom()));
        break;
      case TReportItem::Kind::Chart:
        if (item.chart) PaintReportChart(p, r, *item.chart);
        break;
    }
  }
  // Borders last, all with one pen, so that the page does not switch pens for every cell.
  bool borderPen = false;
  for (const auto& item : page.items) {
    if (!item.style.border) continue;
    // The pen is set only when some item has a border.
    if (!borderPen) {
      p.setPen(QPen(Qt::black, 2));
      borderPen = true;
    }
    paintBorders(p, units(item.rect), item.style.border);
  }
  p.restore();
}

void PaintPlainChart(QPainter& p, const QRectF& rect, const TReportChartData& c) {
  // Series or slice i takes colour i % 8, so a ninth one repeats the first.
  static const QColor kColors[] = {QColor(0x4e79a7), QColor(0xf28e2b), QColor(0xe15759), QColor(0x76b7b2),
                                   QColor(0x59a14f), QColor(0xedc948), QColor(0xb07aa1), QColor(0xff9da7)};
  p.save();
  QFont f = p.font();
  // Text size follows the chart: a 600-unit-tall chart gets 30-pixel text.
  f.setPixelSize(qMax(1, int(rect.height() / 20)));
  p.setFont(f);
  p.setPen(Qt::black);
  QRectF area = rect;
  if (!c.title.isEmpty()) {
    // The title takes the top tenth of the rectangle and the plot area shrinks to the rest.
    p.drawText(QRectF(rect.left(), rect.top(), rect.width(), rect.height() / 10), Qt::AlignCenter, c.title);
    area.setTop(rect.top() + rect.height() / 10);
  }
  const int n = c.categories.size();
  if (n == 0 || c.values.isEmpty()) {
    p.restore();
    return;
  }
  // A pie uses only the first series, and negative values count as zero.
  if (c.type == u"pie") {
    double total = 0;
    for (double v : c.values[0]) total += qMax(0.0, v);
    const double side = qMin(area.width() * 0.6, area.height());
    const QRectF pie(area.left(), area.top(), side, side);
    // Angles are sixteenths of a degree, starting at 90° (the top) and going counter-clockwise; a
    // value of 25 out of a total of 100 spans 1440.
    int start = 90 * 16;
    for (int i = 0; i < n && total > 0; ++i) {
      const int span = int(std::lround(qMax(0.0, c.values[0][i]) / total * 360 * 16));
      p.setBrush(kColors[i % 8]);
      p.drawPie(pie, start, span);
      start += span;
      // Legend rows sit right of the pie, 1.4 text heights apart.
      const double ly = area.top() + i * f.pixelSize() * 1.4;
      p.fillRect(QRectF(pie.right() + 20, ly, f.pixelSize(), f.pixelSize()), kColors[i % 8]);
      p.drawText(QPointF(pie.right() + 20 + f.pixelSize() * 1.5, ly + f.pixelSize()),
                 c.categories[i] + QStringLiteral(": ") + QString::number(c.values[0][i]));
    }
    p.restore();
    return;
  }
  double maxV = 0;
  for (const auto& s : c.values)
    for (double v : s) maxV = qMax(maxV, v);
  // When no value is above zero, 1 becomes the top of the scale.
  if (maxV <= 0) maxV = 1;
  // Room on the left for the scale label and at the bottom for category names.
  const QRectF plot = area.adjusted(f.pixelSize() * 3, 0, 0, -f.pixelSize() * 2);
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());
  p.drawText(QRectF(area.left(), plot.top(), f.pixelSize() * 3 - 5, f.pixelSize() * 1.5), Qt::AlignRight, QString::number(maxV));
  const double slot = plot.width() / n;
  const int series = c.values.size();
  for (int i = 0; i < n; ++i) {
    p.drawText(QRectF(plot.left() + i * slot, plot.bottom(), slot, f.pixelSize() * 2), Qt::AlignHCenter | Qt::AlignTop,
               c.categories[i]);
    for (int s = 0; s < series && c.type == u"bar"; ++s) {
      const double h = c.values[s][i] / maxV * plot.height();
      // Each category slot keeps 10 % free on both sides and splits the rest between series: with
      // 3 series each bar is slot × 0.8 / 3 wide.
      const double w = slot * 0.8 / series;
      p.fillRect(QRectF(plot.left() + i * slot + slot * 0.1 + s * w, plot.bottom() - h, w, h), kColors[s % 8]);
    }
  }
  if (c.type == u"line")
    for (int s = 0; s < series; ++s) {
      p.setPen(QPen(kColors[s % 8], 4));
      QPolygonF line;
      for (int i = 0; i < n; ++i)
        line << QPointF(plot.left() + (i + 0.5) * slot, plot.bottom() - c.values[s][i] / maxV * plot.height());
      p.drawPolyline(line);
    }
  p.restore();
}
