#pragma once
#include <QMainWindow>
#include <QVariantMap>

#include "shared/db/iterator.h"
#include "xqm6/widgets/defgrid.h"

class QTreeWidget;
class QTreeWidgetItem;
class QStatusBar;

// A tree table (suser and other tables with id, owner, xcount, picture, text): the tree on the
// left, the selected node's children in the grid on the right.
class Tform_spr : public QMainWindow {
  Q_OBJECT
 public:
  Tform_spr(const QString& definition, QWidget* parent = nullptr);
  ~Tform_spr() override;

  bool fill();
  QTreeWidget* tree() const { return m_tree; }
  TDefGrid* grid() const { return m_grid; }
  // Deletes the node (the tree's pop-up "Удалить"); refusals are shown to the operator.
  bool deleteNode(QTreeWidgetItem* item);
  // Adds a row under the selected node with the given id (a new root when none is selected).
  bool addChild(qint64 id);
  // Drops a node onto another (refused into its own subtree).
  bool moveNode(QTreeWidgetItem* item, QTreeWidgetItem* target);
  void setPicking(bool on) { m_picking = on; }
  QVariantMap chosen() const { return m_chosen; }
  QTreeWidgetItem* findNode(qint64 id) const;
  // The id "Добавить" suggests for a new row (NewRowId of the window's table).
  qint64 suggestedId() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void loadChildren(QTreeWidgetItem* item);
  QTreeWidgetItem* makeNode(const TIterator& it);
  void selectNode(QTreeWidgetItem* item);
  void askAdd();
  void recountAll();
  // A grid row was written: its node takes its text and picture, and every count is recomputed.
  void rowPosted(int row);
  void fail(const QString& e);
  QString table() const;

  QString m_definition;
  QTreeWidget* m_tree;
  TDefGrid* m_grid;
  bool m_picking = false;
  QVariantMap m_chosen;
  bool m_renaming = false;
};

// Opens the definition's tree as a picker; true with the chosen row (lower-case field names).
bool PickFromTree(const QString& definition, QWidget* parent, QVariantMap* chosen);
