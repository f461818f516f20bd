#pragma once
#include <functional>
#include <memory>
#include <QList>
#include <QPair>
#include <QTableView>

#include "xqm6/core/deftablemodel.h"
#include "xqm6/widgets/celldelegate.h"

class QMenu;

// A grid over a table definition: columns (titles, widths, alignment, colours, read-only) come
// from the definition; the operator may move and resize them, and closing the owning window
// writes order and widths back into the file. A right click in a column with the pop-up flag
// opens its lookup menu; icon columns ("PIC_") and row colours (BKCOLOR, FONTCOLOR) are drawn.
class TDefGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TDefGrid(TDBConnection* conn, QWidget* parent = nullptr);

  TDefTableModel* model() const { return m_model; }
  // Loads the definition and builds the columns (no rows yet).
  TResult loadDefinition(const QString& optionsDir, const QString& name, const TQueryUser& user);
  void buildColumns();
  // Present order and widths of the grid's columns, as the file wants them.
  QList<QPair<QString, int>> presentColumns() const;
  TResult writeBack();
  int currentRowIndex() const;
  QList<int> presentWidths() const;  // in model column order

  // The lookup menu of the focused column for the current row (none when it has none).
  TResult buildLookupMenu(std::unique_ptr<QMenu>* menu);
  // The grid's icon strip (21 x 21 icons, pure green transparent).
  void setIconStrip(const QPixmap& strip);
  QPixmap icon(int n) const;
  TCellDelegate* cellDelegate() const { return m_delegate; }
  // A title click sorts by that column (table windows); a live feed keeps its own order.
  void setTitleSorting(bool on) { m_titleSorting = on; }
  bool titleSorting() const { return m_titleSorting; }
  // Stores a chosen colour in an editable colour cell (its ellipsis button, or a double click);
  // the chooser is a colour dialog unless replaced (tests).
  void pickColor(const QModelIndex& index);
  std::function<QColor(const QColor&)> colorChooser;

 signals:
  void failed(const QString& error);

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  // Leaving an edited row posts it, as a data set does.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // Rows dragged to another grid carry their fields; a grid with drag source fields takes them.
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void sortClicked(int logicalIndex);

  TDefTableModel* m_model;
  TCellDelegate* m_delegate;
  QString m_optionsDir;
  bool m_titleSorting = true;
  bool m_fitted = false;  // the columns were sized to their first rows
};
