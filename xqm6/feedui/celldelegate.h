#pragma once
#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

class TDefTableModel;

// How one cell of an event grid is drawn.
struct TCellLook {
  QColor background;   // invalid: the grid's own
  QColor text;         // invalid: the grid's own
  int icon = -1;       // >= 0: draw this icon of the strip instead of text
  bool ellipsis = false;
};

// Windows colour value (0x00BBGGRR) as a colour.
QColor WindowsColor(qint64 value);

// The drawing rules of the event grids: a row's BKCOLOR and FONTCOLOR (> 0) colour it unless
// the cell is selected; PIC_ columns with a value show that icon; in the feed grids the colour
// columns offer an ellipsis button in the selected cell.
TCellLook EventCellLook(const TDefTableModel& model, int row, int modelColumn, bool selected, bool feedGrid);

// The main window's icon strip (21 x 21 icons side by side, pure green transparent).
void SetEventIconStrip(const QPixmap& strip);
QPixmap EventIcon(int number);

class TEventCellDelegate : public QStyledItemDelegate {
 public:
  TEventCellDelegate(bool feedGrid, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  bool m_feedGrid;
};
