/*
 * Turns an event row's colour and picture columns into how its cells look, and paints them.
 * EventCellLook computes a TCellLook from the model alone; the delegate then either draws an icon
 * from the shared strip set by SetEventIconStrip or hands styled text to the current style, adding
 * an ellipsis button when the look asks for one.
 */
#include "xqm6/feedui/celldelegate.h"

#include <QApplication>
#include <QBitmap>
#include <QPainter>

#include "xqm6/core/deftablemodel.h"

namespace {
// A function-local static gives one strip shared by every delegate and grid.
QPixmap& strip() {
  static QPixmap s;
  return s;
}
constexpr int kIconSize = 21;
}  // namespace

// The low byte is red: 0x0000FF gives pure red, and 0xFF0000 gives pure blue.
QColor WindowsColor(qint64 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

void SetEventIconStrip(const QPixmap& s) {
  QPixmap p = s;
  // Pure green pixels become transparent.
  if (!p.isNull()) p.setMask(p.createMaskFromColor(QColor(0, 255, 0), Qt::MaskInColor));
  strip() = p;
}

QPixmap EventIcon(int number) {
  const QPixmap& s = strip();
  // An icon must lie fully inside the strip: a strip 63 pixels wide holds icons 0 to 2, and icon 3
  // would need 84 pixels, so it gives an empty pixmap.
  if (s.isNull() || number < 0 || (number + 1) * kIconSize > s.width()) return {};
  return s.copy(number * kIconSize, 0, kIconSize, kIconSize);
}

TCellLook EventCellLook(const TDefTableModel& model, int row, int modelColumn, bool selected, bool feedGrid) {
  TCellLook look;
  // A row or column outside the model gives the default look: grid colours, no icon, no button.
  if (row < 0 || row >= model.rowCount() || modelColumn < 0 || modelColumn >= model.columnCount()) return look;
  if (!selected) {
    bool ok = false;
    const qint64 bk = model.value(row, QStringLiteral("BKCOLOR")).toLongLong(&ok);
    // Only values above 0 colour a row, so 0 (black) and text that is not a number keep the grid's
    // colour.
    if (ok && bk > 0) look.background = WindowsColor(bk);
    const qint64 fc = model.value(row, QStringLiteral("FONTCOLOR")).toLongLong(&ok);
    if (ok && fc > 0) look.text = WindowsColor(fc);
  }
  const QString field = model.columnDef(modelColumn).field;
  if (feedGrid && selected &&
      (field.startsWith(QLatin1String("BKCOLOR"), Qt::CaseInsensitive) ||
       field.startsWith(QLatin1String("FONTCOLOR"), Qt::CaseInsensitive)))
    look.ellipsis = true;
  if (field.startsWith(QLatin1String("PIC_"), Qt::CaseInsensitive)) {
    const QVariant v = model.value(row, field);
    bool ok = false;
    const int n = v.toInt(&ok);
    // A null or non-numeric PIC_ value gives no icon and the cell is drawn as text.
    if (!v.isNull() && ok) look.icon = n;
  }
  return look;
}

TEventCellDelegate::TEventCellDelegate(bool feedGrid, QObject* parent)
    : QStyledItemDelegate(parent), m_feedGrid(feedGrid) {}

void TEventCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  // Models of another class are drawn as plain Qt cells.
  const auto* model = qobject_cast<const TDefTableModel*>(index.model());
  if (!model) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const bool selected = option.state & QStyle::State_Selected;
  const TCellLook look = EventCellLook(*model, index.row(), index.column(), selected, m_feedGrid);
  // An icon cell shows no text: its background is filled, framed in the palette's mid colour and
  // the icon drawn 4 pixels in from the left.
  if (look.icon >= 0) {
    painter->save();
    painter->fillRect(option.rect, look.background.isValid() ? look.background : option.palette.base().color());
    painter->setPen(option.palette.mid().color());
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    const QPixmap icon = EventIcon(look.icon);
    if (!icon.isNull()) painter->drawPixmap(option.rect.left() + 4, option.rect.top() + 1, icon);
    painter->restore();
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  if (look.background.isValid()) opt.backgroundBrush = look.background;
  if (look.text.isValid()) opt.palette.setColor(QPalette::Text, look.text);
  // The text area gives up a square as wide as the row is high on the right, and the button is
  // drawn into that square.
  if (look.ellipsis) opt.rect.setRight(opt.rect.right() - opt.rect.height());
  const QWidget* w = option.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
  if (look.ellipsis) {
    QStyleOptionButton b;
    b.rect = QRect(option.rect.right() - option.rect.height() + 1, option.rect.top(), option.rect.height(), option.rect.height());
    b.text = QStringLiteral("...");
    b.state = QStyle::State_Enabled;
    style->drawControl(QStyle::CE_PushButton, &b, painter, w);
  }
}
