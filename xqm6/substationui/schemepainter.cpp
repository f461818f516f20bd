/*
 * Draws a scheme scene with QPainter, on screen or across printed pages, and writes it to a PDF.
 * PaintScheme draws the items in list order. PaintSchemePages scales the scene, cuts it into row
 * bands that end at page breaks and into columns of page width, and heads each page with a title
 * and time stamp. ExportSchemePdf sets up an A4 landscape PDF writer for it.
 */
#include "xqm6/substationui/schemepainter.h"

#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <cmath>

namespace {

constexpr int kTextPixels = 11;
const QColor kWire(0x80, 0x80, 0x80);
const QColor kBorder(0x40, 0x40, 0x40);

QFont schemeFont(bool bold) {
  // Tahoma where installed; the desktop's sans face otherwise.
  static const QString family = QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                                    : QStringLiteral("Sans Serif");
  // The family is looked up on the first call only; every call builds a fresh 11-pixel font.
  QFont f(family);
  f.setPixelSize(kTextPixels);
  f.setBold(bold);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

void drawTexts(QPainter& p, const TSchemeItem& i, Qt::Alignment align) {
  // Text keeps 4 px from the sides and 2 px from the top and bottom. The bold caption takes the
  // upper half and the label the lower half, each cut with an ellipsis to fit; a 40 px box gives
  // 18 px halves.
  const QRect inner = i.rect.adjusted(4, 2, -4, -2);
  const int half = inner.height() / 2;
  QRect top(inner.left(), inner.top(), inner.width(), half);
  QRect below(inner.left(), inner.top() + half, inner.width(), inner.height() - half);
  if (i.kind == TSchemeKind::Substation) top.adjust(18, 0, -18, 0);  // room for the pictures
  p.setPen(Qt::black);
  p.setFont(schemeFont(true));
  p.drawText(top, align | Qt::AlignVCenter, p.fontMetrics().elidedText(i.caption, Qt::ElideRight, top.width()));
  p.setFont(schemeFont(false));
  p.drawText(below, align | Qt::AlignVCenter, p.fontMetrics().elidedText(i.label, Qt::ElideRight, below.width()));
}

void drawLock(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6));
  p.setBrush(Qt::NoBrush);
  const QRectF shackle(r.left() + r.width() * 0.25, r.top() + 1, r.width() * 0.5, r.height() * 0.6);
  // Qt angles are in 1/16 degree, so the span 0 to 180*16 draws the upper half of the ellipse as
  // the shackle.
  p.drawArc(shackle, 0, 180 * 16);
  p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), r.top() + r.height() * 0.45));
  p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), r.top() + r.height() * 0.45));
  p.setPen(QPen(QColor(0x60, 0x40, 0x00), 1));
  p.setBrush(QColor(0xE0, 0xB0, 0x20));
  // The body starts at 45 % of the height, where the shackle's legs end.
  p.drawRect(QRectF(r.left() + 2, r.top() + r.height() * 0.45, r.width() - 4, r.height() * 0.5));
}

void drawLightning(QPainter& p, const QRectF& r) {
  QPolygonF bolt;
  const auto at = [&r](double x, double y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
  bolt << at(0.60, 0.0) << at(0.15, 0.55) << at(0.45, 0.55) << at(0.30, 1.0) << at(0.85, 0.40) << at(0.55, 0.40)
       << at(0.75, 0.0);
  p.setPen(QPen(QColor(0x80, 0x50, 0x00), 1));
  p.setBrush(QColor(0xFF, 0xD7, 0x00));
  p.drawPolygon(bolt);
}

void drawItem(QPainter& p, const TSchemeItem& i) {
  switch (i.kind) {
    case TSchemeKind::Connector:
      p.setPen(QPen(kWire, 2));
      p.drawLine(i.line);
      break;
    case TSchemeKind::Feeder:
      p.setPen(QPen(QColor(0x20, 0x20, 0x20), 3));
      p.drawLine(i.line);
      break;
    case TSchemeKind::Dts:
    case TSchemeKind::Line:
      p.setPen(QPen(kBorder, 1));
      p.setBrush(QColor(i.fill));
      // The half-pixel inset centres the 1 px border on pixels, so it stays sharp under
      // antialiasing and inside the rect.
      p.drawRoundedRect(QRectF(i.rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
      drawTexts(p, i, Qt::AlignHCenter);
      break;
    case TSchemeKind::Substation:
    case TSchemeKind::Output:
      p.setPen(QPen(kBorder, 1));
      p.setBrush(QColor(i.fill));
      p.drawRect(QRectF(i.rect).adjusted(0.5, 0.5, -0.5, -0.5));
      drawTexts(p, i, Qt::AlignHCenter);
      break;
    case TSchemeKind::Consumer: {
      // A hatched 20 x 10 stub sits just left of the box, centred on its height.
      const QRectF stub(i.rect.left() - 20, i.rect.center().y() - 5, 20, 10);
      p.setPen(QPen(QColor(0x00, 0x80, 0x00), 1));
      p.setBrush(QBrush(QColor(0x00, 0x90, 0x00), Qt::BDiagPattern));
      p.drawRect(stub);
      p.setPen(QPen(kBorder, 1));
      p.setBrush(QColor(i.fill));
      p.drawRect(QRectF(i.rect).adjusted(0.5, 0.5, -0.5, -0.5));
      drawTexts(p, i, Qt::AlignLeft);
      break;
    }
    case TSchemeKind::Transformer: {
      // The caption at the left, the two overlapping windings at the right.
      const QRectF r(i.rect);
      // Example: a 120 x 40 box gives d = 22. The circles reach 0.8 d above and below the centre
      // and overlap by 0.4 d, and the caption ends 2 px left of them.
      const double d = std::min(r.height() * 0.55, r.width() * 0.5);
      const double cx = r.right() - d * 0.5 - 2;
      p.setPen(QPen(kBorder, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(cx - d * 0.5, r.center().y() - d * 0.8, d, d));
      p.drawEllipse(QRectF(cx - d * 0.5, r.center().y() - d * 0.2, d, d));
      p.setPen(Qt::black);
      p.setFont(schemeFont(true));
      p.drawText(QRectF(r.left(), r.top(), r.width() - d - 4, r.height()), Qt::AlignRight | Qt::AlignVCenter, i.caption);
      break;
    }
    case TSchemeKind::Lock:
      drawLock(p, i.rect);
      break;
    case TSchemeKind::Lightning:
      drawLightning(p, i.rect);
      break;
    case TSchemeKind::Text:
      p.setPen(Qt::black);
      p.setFont(schemeFont(false));
      p.drawText(i.rect, Qt::AlignLeft | Qt::AlignVCenter, i.label);
      break;
  }
}

// Scene rows printed on one page: from `from` to the last break that fits, or cut at the page.
int pageEnd(const TSchemeScene& scene, int from, int room) {
  // Example: height 1000, from 0, room 400, breaks {150, 380, 700}: 380 is returned. With no break
  // in (0, 400] the page is cut at 400, and from 800 the rest up to 1000 fits. The last fitting
  // break in list order wins.
  int end = from + room;
  if (end >= scene.size.height()) return scene.size.height();
  int best = -1;
  for (int b : scene.pageBreaks)
    if (b > from && b <= end) best = b;
  return best > from ? best : end;
}

}  // namespace

void PaintScheme(QPainter& p, const TSchemeScene& scene) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TSchemeItem& i : scene.items) drawItem(p, i);
  p.restore();
}

TResult PaintSchemePages(QPagedPaintDevice* device, const TSchemeScene& scene, const QString& title) {
  QPainter p;
  if (!p.begin(device)) return TResult::Fail(QStringLiteral("PaintSchemePages"), QStringLiteral("Не удалось начать печать"));
  // Scene pixels are screen pixels: the natural scale puts them at the screen's 96 per inch.
  const double natural = device->logicalDpiX() / 96.0;
  const int pageW = device->width();
  const int pageH = device->height();
  QFont head = schemeFont(true);
  head.setPixelSize(std::max(1, int(16 * natural)));
  const int headH = int(28 * natural);
  const int sceneW = std::max(1, scene.size.width());
  // Fit the width, but never below 75 % of screen size: text stays readable, wide scenes tile.
  const double scale = std::max(std::min(natural, double(pageW) / sceneW), natural * 0.75);
  const int columnW = std::max(1, int(pageW / scale));
  const int room = std::max(1, int((pageH - headH) / scale));
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
  bool first = true;
  // max(1, …) gives an empty scene one headed page; pageEnd then returns 0, and the break below
  // ends the loop.
  for (int top = 0; top < std::max(1, scene.size.height());) {
    const int bottom = pageEnd(scene, top, room);
    for (int left = 0; left < sceneW; left += columnW) {
      // Tiles go row band by row band, left to right within a band, and every tile after the first
      // starts a new page.
      if (!first && !device->newPage()) return TResult::Fail(QStringLiteral("PaintSchemePages"), QStringLiteral("Не удалось начать новую страницу"));
      first = false;
      p.setFont(head);
      p.setPen(Qt::black);
      p.drawText(QRect(0, 0, pageW, headH), Qt::AlignLeft | Qt::AlignVCenter, title);
      p.drawText(QRect(0, 0, pageW, headH), Qt::AlignRight | Qt::AlignVCenter, stamp);
      p.save();
      // The transforms apply in reverse order: the tile's corner moves to the origin, the scene is
      // scaled, then it is placed below the header. The clip, given in scene coordinates, keeps
      // neighbouring tiles off the page.
      p.translate(0, headH);
      p.scale(scale, scale);
      p.translate(-left, -top);
      p.setClipRect(QRect(left, top, columnW, bottom - top));
      PaintScheme(p, scene);
      p.restore();
    }
    if (bottom <= top) break;
    top = bottom;
  }
  if (!p.end()) return TResult::Fail(QStringLiteral("PaintSchemePages"), QStringLiteral("Не удалось завершить печать"));
  return {};
}

TResult ExportSchemePdf(const QString& path, const TSchemeScene& scene, const QString& title) {
  {
    // QPdfWriter does not say why it cannot write; try the file first for a clear message.
    QFile f(path);
    // Opening the file creates or truncates it; leaving the scope closes it before the writer
    // opens the same path.
    if (!f.open(QIODevice::WriteOnly))
      return TResult::Fail(path, QStringLiteral("Не удалось записать файл: ") + f.errorString());
  }
  QPdfWriter w(path);
  w.setResolution(300);
  w.setTitle(title);
  w.setCreator(QStringLiteral("xqm6"));
  w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                              QPageLayout::Millimeter));
  return PaintSchemePages(&w, scene, title);
}
