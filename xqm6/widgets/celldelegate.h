#pragma once
#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

class TDefTableModel;

// How one cell of a definition grid is drawn.
struct TCellLook {
  QColor background;   // invalid: the grid's own
  QColor text;         // invalid: the grid's own
  int icon = -1;       // >= 0: draw this icon of the strip instead of text
  bool ellipsis = false;
  QColor swatch;       // valid: a colour cell, drawn as its colour instead of its number
};

// Windows colour value (0x00BBGGRR) as a colour and back.
QColor WindowsColor(qint64 value);
qint64 WindowsColorValue(const QColor& color);

// Fields whose cells hold a Windows colour (BKCOLOR..., FONTCOLOR...).
bool IsColorField(const QString& field);

// The drawing rules of the definition grids: a row's BKCOLOR and FONTCOLOR (> 0) colour it unless
// the cell is selected; PIC_ columns with a value show that icon, and a column titled "Вид" shows
// the icon numbered by the column titled "Рисунок"; in the feed grids the colour columns offer an
// ellipsis button in the selected cell; a colour column's value is drawn as that colour.
TCellLook EventCellLook(const TDefTableModel& model, int row, int modelColumn, bool selected, bool feedGrid);

// An icon strip of 21 x 21 icons side by side with pure green made transparent.
QPixmap MaskedIconStrip(const QPixmap& strip);
QPixmap IconOfStrip(const QPixmap& maskedStrip, int number);

// The main window's icon strip, used by grids that were given none of their own.
void SetEventIconStrip(const QPixmap& strip);
QPixmap EventIcon(int number);

// Draws the cells of a grid over a TDefTableModel by the rules above; colour cells are not edited
// as text.
class TCellDelegate : public QStyledItemDelegate {
 public:
  TCellDelegate(bool feedGrid, QObject* parent);

  bool feedGrid() const { return m_feedGrid; }
  void setFeedGrid(bool on) { m_feedGrid = on; }
  // The grid's own icon strip (a null pixmap: the main window's).
  void setIconStrip(const QPixmap& strip) { m_strip = MaskedIconStrip(strip); }
  QPixmap icon(int number) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Editable colour cells show the ellipsis button when selected (table and tree windows).
  void setColorButtons(bool on) { m_colorButtons = on; }
  bool colorButtonAt(const QModelIndex& index, bool selected) const;
  // Where that button lies in a cell's rectangle.
  static QRect colorButtonRect(const QRect& cell);

 private:
  bool m_feedGrid;
  bool m_colorButtons = false;
  QPixmap m_strip;
};
