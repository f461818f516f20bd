/*
 * Paints each map item from the model's custom roles, not from the records. It draws a 16-pixel
 * square in the ColorRole colour, inset for partitions. Over the square goes either a lightning
 * bolt or the idle hour count, and the caption is drawn to its right. sizeHint always measures the
 * caption in bold, so an item's width does not depend on whether it is drawn bold.
 */
#include "xqm6/mapui/mapdelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "xqm6/mapui/mapmodel.h"

namespace {
constexpr int kSquare = 16;
const QColor kPartitionText(0x50, 0x50, 0x50);
const QColor kOnline(0x00, 0x80, 0x00);
const QColor kOffline(0x80, 0x00, 0x00);

// A lightning bolt over the square: the object has no mains power.
void drawLightning(QPainter* p, const QRect& r) {
  // The bolt's points are fractions of the square's width and height, so it also fits the smaller
  // inset square of a partition.
  QPainterPath bolt;
  bolt.moveTo(r.left() + r.width() * 0.60, r.top() + 1);
  bolt.lineTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.55);
  bolt.lineTo(r.left() + r.width() * 0.50, r.top() + r.height() * 0.55);
  bolt.lineTo(r.left() + r.width() * 0.35, r.bottom());
  bolt.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.42);
  bolt.lineTo(r.left() + r.width() * 0.52, r.top() + r.height() * 0.42);
  bolt.closeSubpath();
  p->setPen(QPen(Qt::black, 0.8));
  p->setBrush(QColor(0xFF, 0xD7, 0x00));
  p->drawPath(bolt);
}
}  // namespace

QSize TMapSquareDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QFont bold = option.font;
  bold.setBold(true);
  const int text = QFontMetrics(bold).horizontalAdvance(index.data(Qt::DisplayRole).toString());
  // Width is the square, 6 px and the caption plus 8 px, so a 60 px caption gives 16+6+60+8 = 90.
  // Height is the bold font height plus 4, but never below 20.
  return {kSquare + 6 + text + 8, std::max(kSquare + 4, QFontMetrics(bold).height() + 4)};
}

void TMapSquareDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  const QRect cell = option.rect;
  QRect square(cell.left() + 2, cell.top() + (cell.height() - kSquare) / 2, kSquare, kSquare);
  // The partition square becomes 12 by 11 pixels: its left edge moves 4 px right, its top 2 px
  // down and its bottom 3 px up.
  if (index.data(TObjectMapModel::InsetRole).toBool()) square.adjust(4, 2, 0, -3);
  p->fillRect(square, index.data(TObjectMapModel::ColorRole).value<QColor>());
  p->setPen(QColor(0x60, 0x60, 0x60));
  p->drawRect(square.adjusted(0, 0, -1, -1));
  // Lightning takes precedence, so an object without mains power shows no idle count even when it
  // is idle.
  if (index.data(TObjectMapModel::LightningRole).toBool()) {
    drawLightning(p, square);
  } else if (const int hours = index.data(TObjectMapModel::IdleHoursRole).toInt(); hours > 0) {
    QFont small = option.font;
    small.setBold(true);
    // The count's font is 70% of the item's point size, never below 5 points.
    small.setPointSizeF(std::max(5.0, option.font.pointSizeF() * 0.7));
    p->setFont(small);
    p->setPen(Qt::white);
    p->drawText(square, Qt::AlignCenter, QString::number(hours));
  }

  const bool selected = option.state & QStyle::State_Selected;
  const bool bold = index.data(TObjectMapModel::BoldRole).toBool();
  QFont font = option.font;
  font.setBold(bold);
  p->setFont(font);
  const QString caption = index.data(Qt::DisplayRole).toString();
  QRect label(square.right() + 4, cell.top(), cell.right() - square.right() - 4, cell.height());
  // The highlight box is the caption's own bounding rectangle widened by 2 px on each side, not
  // the whole cell.
  QRect textRect = QFontMetrics(font).boundingRect(label, Qt::AlignLeft | Qt::AlignVCenter, caption).adjusted(-2, 0, 2, 0);
  QColor text;
  if (bold) {
    const bool known = index.data(TObjectMapModel::KnownRole).toBool();
    // A bold caption is green when the object is online and maroon when it is not. If its object
    // is not in the map, the palette's link colour is used. When selected, a known caption fills
    // its box with that same colour and draws white text.
    const QColor link = !known ? option.palette.color(QPalette::Link)
                               : (index.data(TObjectMapModel::OnlineRole).toBool() ? kOnline : kOffline);
    if (selected) {
      p->fillRect(textRect, known ? link : option.palette.color(QPalette::Highlight));
      text = Qt::white;
    } else {
      text = link;
    }
  } else if (selected) {
    p->fillRect(textRect, option.palette.color(QPalette::Highlight));
    text = option.palette.color(QPalette::HighlightedText);
  } else {
    text = kPartitionText;
  }
  p->setPen(text);
  p->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, caption);
  p->restore();
}
