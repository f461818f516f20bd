/*
 * Decides how each cell of a definition grid looks and then paints it. EventCellLook builds a
 * TCellLook from three sources: the row's BKCOLOR and FONTCOLOR values, the cell's own colour
 * field and an icon-number field. TCellDelegate::paint turns that look into either a framed icon,
 * or the style's normal item drawing followed by a colour swatch and an ellipsis button. Icons are
 * cut from a strip of 21-pixel squares, either the delegate's own strip or the process-wide one
 * set by SetEventIconStrip. Colour cells get no text editor.
 */
#include "xqm6/widgets/celldelegate.h"

#include <QApplication>
#include <QBitmap>
#include <QPainter>

#include "xqm6/core/deftablemodel.h"

namespace {
// Function-local static, so the shared strip exists on first use; it stays null until
// SetEventIconStrip runs, and until then EventIcon returns null pixmaps.
QPixmap& mainStrip() {
  static QPixmap s;
  return s;
}
constexpr int kIconSize = 21;

// The field whose value numbers the icon of a cell (empty: the cell is drawn as text).
QString iconField(const TDefTableModel& model, int modelColumn) {
  const TColumnDef& c = model.columnDef(modelColumn);
  // A PIC_ column numbers its own icon. A column titled "Вид" borrows the value of the first
  // column titled "Рисунок", searched over every column of the definition.
  if (c.field.startsWith(QLatin1String("PIC_"), Qt::CaseInsensitive)) return c.field;
  if (c.title == QStringLiteral("Вид")) {
    for (const TColumnDef& d : model.def().columns) {
      if (d.title == QStringLiteral("Рисунок")) return d.field;
    }
  }
  return {};
}
}  // namespace

// The low byte is red, the next green and the third blue; higher bits are dropped. For example,
// 0x0000FF gives pure red and 0xFF0000 pure blue. WindowsColorValue packs them back in the same
// order and ignores alpha.
QColor WindowsColor(qint64 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }
qint64 WindowsColorValue(const QColor& c) { return c.red() | (c.green() << 8) | (qint64(c.blue()) << 16); }

bool IsColorField(const QString& field) {
  return field.startsWith(QLatin1String("BKCOLOR"), Qt::CaseInsensitive) ||
         field.startsWith(QLatin1String("FONTCOLOR"), Qt::CaseInsensitive);
}

QPixmap MaskedIconStrip(const QPixmap& s) {
  QPixmap p = s;
  // Only pixels of exactly (0,255,0) become transparent; near greens stay opaque.
  if (!p.isNull()) p.setMask(p.createMaskFromColor(QColor(0, 255, 0), Qt::MaskInColor));
  return p;
}

QPixmap IconOfStrip(const QPixmap& s, int number) {
  // Icon n covers x = 21n to 21n+20, so a 105-pixel strip holds icons 0 to 4. Number 5 would need
  // 126 pixels and yields a null pixmap, as does a negative number or a null strip.
  if (s.isNull() || number < 0 || (number + 1) * kIconSize > s.width()) return {};
  return s.copy(number * kIconSize, 0, kIconSize, kIconSize);
}

void SetEventIconStrip(const QPixmap& s) { mainStrip() = MaskedIconStrip(s); }
QPixmap EventIcon(int number) { return IconOfStrip(mainStrip(), number); }

TCellLook EventCellLook(const TDefTableModel& model, int row, int modelColumn, bool selected, bool feedGrid) {
  TCellLook look;
  // Out-of-range coordinates give the default look: no colours, icon -1 and no ellipsis.
  if (row < 0 || row >= model.rowCount() || modelColumn < 0 || modelColumn >= model.columnCount()) return look;
  // Selected cells keep the selection colours. A zero, negative or non-numeric row colour leaves
  // the grid's own colour.
  if (!selected) {
    bool ok = false;
    const qint64 bk = model.value(row, QStringLiteral("BKCOLOR")).toLongLong(&ok);
    if (ok && bk > 0) look.background = WindowsColor(bk);
    const qint64 fc = model.value(row, QStringLiteral("FONTCOLOR")).toLongLong(&ok);
    if (ok && fc > 0) look.text = WindowsColor(fc);
  }
  const QString own = model.columnDef(modelColumn).field;
  // In feed grids every selected colour cell shows the ellipsis, read-only or not; in other grids
  // paint asks colorButtonAt instead.
  if (feedGrid && selected && IsColorField(own)) look.ellipsis = true;
  if (IsColorField(own)) {
    const QVariant v = model.value(row, own);
    bool ok = false;
    const qint64 c = v.toLongLong(&ok);
    // Unlike the row colours, 0 counts here, so a black swatch is drawn. A null or non-numeric
    // value leaves the number drawn as text.
    if (!v.isNull() && ok && c >= 0) look.swatch = WindowsColor(c);
  }
  const QString field = iconField(model, modelColumn);
  if (!field.isEmpty()) {
    const QVariant v = model.value(row, field);
    bool ok = false;
    const int n = v.toInt(&ok);
    // Any integer is stored, including a negative one; a negative value keeps icon below 0, so
    // paint draws text.
    if (!v.isNull() && ok) look.icon = n;
  }
  return look;
}

TCellDelegate::TCellDelegate(bool feedGrid, QObject* parent) : QStyledItemDelegate(parent), m_feedGrid(feedGrid) {}

QPixmap TCellDelegate::icon(int number) const {
  // The grid's own strip takes precedence; with none, the shared main strip is used.
  return m_strip.isNull() ? EventIcon(number) : IconOfStrip(m_strip, number);
}

void TCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Cells of any other model are drawn by the base delegate without these rules.
  const auto* model = qobject_cast<const TDefTableModel*>(index.model());
  if (!model) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const bool selected = option.state & QStyle::State_Selected;
  TCellLook look = EventCellLook(*model, index.row(), index.column(), selected, m_feedGrid);
  if (colorButtonAt(index, selected)) look.ellipsis = true;
  // Icon cells bypass the style: they get a fill with the row colour or the base colour, a
  // mid-tone frame, and the icon 4 pixels in from the left. A number past the end of the strip
  // leaves only the fill and frame.
  if (look.icon >= 0) {
    painter->save();
    painter->fillRect(option.rect, look.background.isValid() ? look.background : option.palette.base().color());
    painter->setPen(option.palette.mid().color());
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    const QPixmap pic = icon(look.icon);
    if (!pic.isNull()) painter->drawPixmap(option.rect.left() + 4, option.rect.top() + 1, pic);
    painter->restore();
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  if (look.background.isValid()) opt.backgroundBrush = look.background;
  if (look.text.isValid()) opt.palette.setColor(QPalette::Text, look.text);
  // Reserves a square as wide as the cell is high at the right edge, so text and swatch stop
  // before the button; colorButtonRect starts one pixel after the shrunk edge.
  if (look.ellipsis) opt.rect.setRight(opt.rect.right() - opt.rect.height());
  // The style then paints only the background and selection, and the swatch takes the place of the
  // number.
  if (look.swatch.isValid()) opt.text.clear();
  const QWidget* w = option.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
  if (look.swatch.isValid()) {
    // The colour itself, framed so that white and the row's own colour stay visible.
    const QRect box = opt.rect.adjusted(3, 3, -4, -4);
    painter->save();
    painter->fillRect(box, look.swatch);
    painter->setPen(QColor(96, 96, 96));
    painter->drawRect(box);
    painter->restore();
  }
  if (look.ellipsis) {
    QStyleOptionButton b;
    // The button is measured from the unshrunk option.rect, because colorButtonRect counts back
    // from the full cell's right edge.
    b.rect = colorButtonRect(option.rect);
    b.text = QStringLiteral("...");
    b.state = QStyle::State_Enabled;
    style->drawControl(QStyle::CE_PushButton, &b, painter, w);
  }
}

QWidget* TCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const auto* model = qobject_cast<const TDefTableModel*>(index.model());
  // With no editor, double clicks and keys cannot edit the colour number as text; TDefGrid changes
  // these values through its colour chooser.
  if (model && IsColorField(model->columnDef(index.column()).field)) return nullptr;
  return QStyledItemDelegate::createEditor(parent, option, index);
}

bool TCellDelegate::colorButtonAt(const QModelIndex& index, bool selected) const {
  const auto* model = qobject_cast<const TDefTableModel*>(index.model());
  // The button appears only when setColorButtons enabled it, the cell is selected, the model is a
  // TDefTableModel and the column is an editable colour field.
  if (!m_colorButtons || !selected || !model) return false;
  const TColumnDef& c = model->columnDef(index.column());
  return !c.readOnly && IsColorField(c.field);
}

QRect TCellDelegate::colorButtonRect(const QRect& cell) {
  // For a cell spanning x=100 to 199 and 20 pixels high, the button covers x=180 to 199, the
  // rightmost square.
  return QRect(cell.right() - cell.height() + 1, cell.top(), cell.height(), cell.height());
}
