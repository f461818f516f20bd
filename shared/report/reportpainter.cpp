#include "shared/report/reportpainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <optional>
#include <QHash>
#include <QImage>
#include <QtMath>
#include <cmath>

namespace {

// Drawing units are tenths of a millimetre, so that whole pixel font sizes stay close to the
// point size asked for.
constexpr double kUnitsPerMm = 10;

TReportChartPainter& chartPainter() {
  static TReportChartPainter p;
  return p;
}

QRectF units(const QRectF& mm) {
  return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
}

QFont fontFor(const TReportStyle& s) {
  QFont f(s.fontFamily);
  f.setPixelSize(qMax(1, qRound(s.fontSize * 25.4 / 72.0 * kUnitsPerMm)));
  f.setBold(s.bold);
  f.setItalic(s.italic);
  return f;
}

const QImage& picture(const QString& path) {
  static QHash<QString, QImage> cache;
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.insert(path, QImage(path));
  return *it;
}

void paintBorders(QPainter& p, const QRectF& r, int border) {
  if (border & 1) p.drawLine(r.topLeft(), r.bottomLeft());
  if (border & 2) p.drawLine(r.topLeft(), r.topRight());
  if (border & 4) p.drawLine(r.topRight(), r.bottomRight());
  if (border & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
}

}  // namespace

void SetReportChartPainter(TReportChartPainter painter) { chartPainter() = std::move(painter); }

void PaintReportPage(QPainter& p, const TReportPage& page, double dotsPerMm) {
  p.save();
  p.scale(dotsPerMm / kUnitsPerMm, dotsPerMm / kUnitsPerMm);
  QFont current;
  std::optional<QFontMetricsF> metrics;
  bool haveFont = false;
  TReportStyle last;
  for (const auto& item : page.items) {
    const QRectF r = units(item.rect);
    if (item.style.background.isValid()) p.fillRect(r, item.style.background);
    switch (item.kind) {
      case TReportItem::Kind::Text: {
        const TReportStyle& s = item.style;
        if (!haveFont || s.fontFamily != last.fontFamily || s.fontSize != last.fontSize || s.bold != last.bold ||
            s.italic != last.italic) {
          current = fontFor(s);
          p.setFont(current);
          metrics.reset();
          haveFont = true;
          last = s;
        }
        if (p.pen().color() != s.color) p.setPen(s.color);
        const QRectF box = r.adjusted(5, 0, -5, 0);
        if (s.wrap) {
          p.drawText(box, int(s.align) | Qt::TextWordWrap, item.text);
          break;
        }
        // One line placed by hand: no clip region per text (which a PDF pays for in size and
        // time); a text too wide is cut with "…".
        if (!metrics) metrics.emplace(current);
        double width = metrics->horizontalAdvance(item.text);
        QString text = item.text;
        if (width > box.width()) {
          text = metrics->elidedText(item.text, Qt::ElideRight, box.width());
          width = metrics->horizontalAdvance(text);
        }
        double x = box.left();
        if (s.align & Qt::AlignRight) x = box.right() - width;
        else if (s.align & Qt::AlignHCenter) x = box.left() + (box.width() - width) / 2;
        p.drawText(QPointF(x, box.top() + (box.height() + metrics->ascent() - metrics->descent()) / 2), text);
        break;
      }
      case TReportItem::Kind::Picture: {
        const QImage& img = picture(item.text);
        if (!img.isNull()) {
          QSizeF s = img.size().scaled(r.size().toSize(), Qt::KeepAspectRatio);
          p.drawImage(QRectF(r.topLeft(), s), img);
        }
        break;
      }
      case TReportItem::Kind::Line:
        p.setPen(QPen(item.style.color, 3));
        p.drawLine(r.topLeft(), r.height() < r.width() ? QPointF(r.right(), r.top()) : QPointF(r.left(), r.bottom()));
        break;
      case TReportItem::Kind::Chart:
        if (item.chart) {
          if (chartPainter()) chartPainter()(p, r, *item.chart);
          else PaintPlainChart(p, r, *item.chart);
        }
        break;
    }
  }
  // Borders last, all with one pen, so that the page does not switch pens for every cell.
  bool borderPen = false;
  for (const auto& item : page.items) {
    if (!item.style.border) continue;
    if (!borderPen) {
      p.setPen(QPen(Qt::black, 2));
      borderPen = true;
    }
    paintBorders(p, units(item.rect), item.style.border);
  }
  p.restore();
}

void PaintPlainChart(QPainter& p, const QRectF& rect, const TReportChartData& c) {
  static const QColor kColors[] = {QColor(0x4e79a7), QColor(0xf28e2b), QColor(0xe15759), QColor(0x76b7b2),
                                   QColor(0x59a14f), QColor(0xedc948), QColor(0xb07aa1), QColor(0xff9da7)};
  p.save();
  QFont f = p.font();
  f.setPixelSize(qMax(1, int(rect.height() / 20)));
  p.setFont(f);
  p.setPen(Qt::black);
  QRectF area = rect;
  if (!c.title.isEmpty()) {
    p.drawText(QRectF(rect.left(), rect.top(), rect.width(), rect.height() / 10), Qt::AlignCenter, c.title);
    area.setTop(rect.top() + rect.height() / 10);
  }
  const int n = c.categories.size();
  if (n == 0 || c.values.isEmpty()) {
    p.restore();
    return;
  }
  if (c.type == u"pie") {
    double total = 0;
    for (double v : c.values[0]) total += qMax(0.0, v);
    const double side = qMin(area.width() * 0.6, area.height());
    const QRectF pie(area.left(), area.top(), side, side);
    int start = 90 * 16;
    for (int i = 0; i < n && total > 0; ++i) {
      const int span = int(std::lround(qMax(0.0, c.values[0][i]) / total * 360 * 16));
      p.setBrush(kColors[i % 8]);
      p.drawPie(pie, start, span);
      start += span;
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
  if (maxV <= 0) maxV = 1;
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
