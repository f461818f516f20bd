/*
 * Shows a self-referencing table as a lazily loaded tree beside a definition grid. fill loads the
 * grid definition and the roots, the rows whose id equals their owner. Expanding a node queries
 * its children and collapsing discards them; selecting a node reopens the grid with parameter x
 * set to that node's id. Each node keeps its id, owner, child count and last saved text in item
 * roles from kIdRole up, and add, delete, move, rename and rowPosted keep these in step with the
 * database. m_renaming stops text set by code from being written back as a rename, and
 * PickFromTree runs the same window as a modal picker whose grid double-click returns a row.
 */
#include "xqm6/app/treewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include "xqm6/app/aboutbox.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/propertywindow.h"
#include "xqm6/app/session.h"
#include "xqm6/widgets/navigator.h"
#include "xqm6/app/windowstate.h"
#include "xqm6/core/newrowid.h"
#include "xqm6/core/stafftree.h"
#include "xqm6/reportmenu/consolemenus.h"
#include "xqm6/reportmenu/reportmenu.h"

namespace {
// Base item role: +0 holds the row id, +1 the owner, +2 the xcount child count, +3 the text last
// written, which the rename handler compares against.
const int kIdRole = Qt::UserRole + 1;
}

namespace {
// Dropping a node onto another asks the window to move it; the tree itself changes nothing.
class TStaffTree : public QTreeWidget {
 public:
  // Set by the window; receives the dragged item and the item under the drop point.
  std::function<void(QTreeWidgetItem*, QTreeWidgetItem*)> onMove;

 protected:
  void dropEvent(QDropEvent* e) override {
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    QTreeWidgetItem* moved = currentItem();
    // Ignoring the drop action keeps the view from moving the item itself; the tree changes only
    // after moveNode has updated the database. Drops onto empty space, or onto the dragged item
    // itself, do nothing.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    if (onMove && moved && target && moved != target) onMove(moved, target);
  }
};
}  // namespace

Tform_spr::Tform_spr(const QString& definition, QWidget* parent)
    : QMainWindow(parent), m_definition(definition), m_tree(new TStaffTree), m_grid(new TDefGrid(&Session().conn)) {
  // The tree is created as TStaffTree in the initializer list, so this cast holds.
  static_cast<TStaffTree*>(m_tree)->onMove = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { moveNode(a, b); };
  m_tree->setDragDropMode(QAbstractItemView::InternalMove);
  setObjectName(QStringLiteral("form_spr"));
  // Closing deletes the window, which saves its state in the destructor and ends PickFromTree's
  // event loop through destroyed.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(definition);
  const QPixmap strip(Session().path(QStringLiteral("bmp1/Bitmaps.bmp")));
  m_grid->setIconStrip(strip);
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  m_tree->setObjectName(QStringLiteral("TreeView1"));
  m_tree->setHeaderHidden(true);
  // Mouse tracking is what makes itemEntered fire on hover, which feeds the status bar labels.
  m_tree->setMouseTracking(true);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* split = new QSplitter(this);
  split->addWidget(m_tree);
  split->addWidget(m_grid);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);
  connect(m_grid, &TDefGrid::failed, this, &Tform_spr::fail);
  connect(m_grid->model(), &TDefTableModel::posted, this, &Tform_spr::rowPosted);

  // Four status-bar labels, filled in this order by the itemEntered handler below with id, owner,
  // xcount and text.
  for (int i = 0; i < 4; ++i) statusBar()->addWidget(new QLabel(this), 1);

  auto* bar = addToolBar(QStringLiteral("Панель"));
  bar->addAction(QStringLiteral("Показать / Спрятать дерево"), this, [this] { m_tree->setVisible(!m_tree->isVisible()); });
  AddNavigator(bar, GridNavigatorHooks(m_grid));
  bar->addSeparator();
  bar->addAction(QStringLiteral("Добавить"), this, &Tform_spr::askAdd);
  bar->addAction(QStringLiteral("Удалить"), this, [this] {
    // Works on the grid's current row, not on the tree's current node; ids 0 and 1 are refused
    // before the question is asked.
    const int r = m_grid->currentRowIndex();
    if (r < 0) return;
    const qint64 id = m_grid->model()->value(r, QStringLiteral("id")).toLongLong();
    if (id == 0 || id == 1) {
      QMessageBox::warning(this, windowTitle(), QStringLiteral("Запрещено удалять пользователя с кодом %1").arg(id));
      return;
    }
    if (QMessageBox::question(this, windowTitle(), QStringLiteral("Удалить?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
      return;
    // Only a node already loaded in the tree is found; for a row whose node is not loaded, nothing
    // is deleted.
    if (QTreeWidgetItem* n = findNode(id)) deleteNode(n);
  });
  // Reopens the grid for the current node; with no current node, selectNode does nothing.
  bar->addAction(QStringLiteral("Обновить"), this, [this] { selectNode(m_tree->currentItem()); });
  bar->addAction(QStringLiteral("Подробнее"), this, [this] {
    const int r = m_grid->currentRowIndex();
    if (r < 0) return;
    // Shows the grid's current row modally in a tabbed view.
    Tform_tabs w(m_grid->model(), r, this);
    w.exec();
  });
  bar->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);

  QMenu* doc = menuBar()->addMenu(QStringLiteral("Документ"));
  doc->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu(QStringLiteral("Правка"));
  edit->addAction(QStringLiteral("Добавить"), this, &Tform_spr::askAdd);
  edit->addAction(QStringLiteral("Удалить"), this, [this] { deleteNode(m_tree->currentItem()); });
  edit->addAction(QStringLiteral("Обновить"), this, [this] { selectNode(m_tree->currentItem()); });
  QMenu* reports = menuBar()->addMenu(QStringLiteral("Отчеты"));
  QAction* designer = reports->addAction(QStringLiteral("Конструктор отчетов"));
  designer->setObjectName(QStringLiteral("miDesigner"));
  // Checkable; its state is read each time a report runs, through context.designer.
  designer->setCheckable(true);
  // The templates of the reports subfolder named after the window, run with the integer fields of
  // the grid's current row; while "Конструктор отчетов" is ticked they open in the designer.
  TConsoleReportContext context;
  context.parent = this;
  context.conn = &Session().conn;
  context.user = &Session().user;
  // Evaluated when a report runs, so it takes the grid row that is current at that moment.
  context.row = [this] { return RowReportParams(m_grid->model()->rowValues(m_grid->currentRowIndex())); };
  context.designer = [designer] { return designer->isChecked(); };
  AddConsoleReportItems(reports, Session().path(QStringLiteral("reports/") + definition), context);
  QMenu* help = menuBar()->addMenu(QStringLiteral("?"));
  QAction* helpItem = help->addAction(QStringLiteral("Справочная система"), this, [this] {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Справочная система не установлена."));
  });
  helpItem->setShortcut(QKeySequence(Qt::Key_F1));
  help->addAction(QStringLiteral("О программе..."), this, [this] { ShowAbout(this); });

  connect(m_tree, &QTreeWidget::itemExpanded, this, &Tform_spr::loadChildren);
  // Collapsing discards the children but keeps the expand arrow, so the next expansion queries
  // them again through loadChildren.
  connect(m_tree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* it) {
    qDeleteAll(it->takeChildren());
    it->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  });
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) { selectNode(cur); });
  connect(m_tree, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* it) {
    const auto labels = statusBar()->findChildren<QLabel*>();
    // Guards against the labels being absent; they are the four added above, which addWidget
    // placed in the status bar.
    if (labels.size() < 4) return;
    labels[0]->setText(QStringLiteral("id: ") + it->data(0, kIdRole).toString());
    labels[1]->setText(QStringLiteral("owner: ") + it->data(0, kIdRole + 1).toString());
    labels[2]->setText(QStringLiteral("xcount: ") + it->data(0, kIdRole + 2).toString());
    labels[3]->setText(QStringLiteral("text: ") + it->text(0));
  });
  connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it) {
    // Skips changes made by code (makeNode, rowPosted, the rollback below), so only operator edits
    // reach the database.
    if (m_renaming) return;
    const QString old = it->data(0, kIdRole + 3).toString();
    // Comparing with the last saved text means that setData or setIcon, which also raise
    // itemChanged, write nothing.
    if (it->text(0) == old) return;
    if (!Session().conn.exec(QStringLiteral("update suser set text=:text where id=:id"),
                             {{QStringLiteral("text"), it->text(0)}, {QStringLiteral("id"), it->data(0, kIdRole)}})) {
      // After a failed update, the old text is put back under the guard so that it is not sent
      // again.
      m_renaming = true;
      it->setText(0, old);
      m_renaming = false;
      fail(Session().conn.lastError());
      return;
    }
    // The new text becomes the baseline for the next comparison.
    it->setData(0, kIdRole + 3, it->text(0));
  });
  connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Right-clicking a node makes it current first, so the menu's actions work on that node;
    // right-clicking empty space keeps the previous current node.
    if (QTreeWidgetItem* it = m_tree->itemAt(p)) m_tree->setCurrentItem(it);
    QMenu m(this);
    m.addAction(QStringLiteral("Добавить"), this, &Tform_spr::askAdd);
    m.addAction(QStringLiteral("Удалить"), this, [this] { deleteNode(m_tree->currentItem()); });
    m.addAction(QStringLiteral("Изменить"), this, [this] {
      if (QTreeWidgetItem* it = m_tree->currentItem()) m_tree->editItem(it);
    });
    m.exec(m_tree->viewport()->mapToGlobal(p));
  });
  connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& idx) {
    // A double-click picks only in picker mode. The row is taken only when its id is non-empty,
    // and its field names are lower-cased before the window closes.
    if (!m_picking) return;
    const QVariant id = m_grid->model()->value(idx.row(), QStringLiteral("id"));
    if (id.isNull() || id.toString().isEmpty()) return;
    m_chosen.clear();
    const QVariantMap row = m_grid->model()->rowValues(idx.row());
    for (auto it = row.begin(); it != row.end(); ++it) m_chosen.insert(it.key().toLower(), it.value());
    close();
  });
  resize(900, 550);
}

// Saved under the window title, the same key that fill restores from.
Tform_spr::~Tform_spr() { SaveWindowState(this, windowTitle()); }

void Tform_spr::fail(const QString& e) { ReportError(e, this); }

QString Tform_spr::table() const { return m_grid->model()->def().table(); }

// Builds an item from the iterator's current row, with the guard on so itemChanged stays quiet
// while the text and roles are set. A node with xcount above zero shows an expand arrow before its
// children are loaded.
QTreeWidgetItem* Tform_spr::makeNode(const TIterator& it) {
  auto* n = new QTreeWidgetItem;
  m_renaming = true;
  n->setText(0, it.getString(QStringLiteral("text")));
  n->setFlags(n->flags() | Qt::ItemIsEditable);
  n->setData(0, kIdRole, it.getInt64(QStringLiteral("id")));
  n->setData(0, kIdRole + 1, it.getInt64(QStringLiteral("owner")));
  n->setData(0, kIdRole + 2, it.getInt(QStringLiteral("xcount")));
  n->setData(0, kIdRole + 3, n->text(0));
  n->setIcon(0, m_grid->icon(it.getInt(QStringLiteral("picture"))));
  n->setChildIndicatorPolicy(it.getInt(QStringLiteral("xcount")) > 0 ? QTreeWidgetItem::ShowIndicator
                                                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  m_renaming = false;
  return n;
}

bool Tform_spr::fill() {
  // The definition must load first, because the table name and the order clause used below come
  // from it.
  if (const TResult r = m_grid->loadDefinition(Session().optionsDir(), m_definition, Session().queryUser()); !r) {
    fail(r.error());
    return false;
  }
  // Restored after the definition has loaded, so the saved state can apply to the grid's columns.
  RestoreWindowState(this, windowTitle());
  m_tree->clear();
  TIterator it;
  // Roots are the rows that own themselves (id = owner).
  if (!Session().conn.open(QStringLiteral("select * from ") + table() + QStringLiteral(" where id=owner ") +
                               m_grid->model()->def().order(), {}, &it)) {
    fail(Session().conn.lastError());
    return false;
  }
  if (it.next()) {
    do m_tree->addTopLevelItem(makeNode(it));
    while (it.next());
  }
  return true;
}

void Tform_spr::loadChildren(QTreeWidgetItem* item) {
  // Existing children are dropped first so that a reload does not duplicate them; owner<>id keeps
  // a root from listing itself among its own children.
  qDeleteAll(item->takeChildren());
  TIterator it;
  if (!Session().conn.open(QStringLiteral("select * from ") + table() +
                               QStringLiteral("\nwhere (owner=:owner)and(owner<>id)\n") + m_grid->model()->def().order(),
                           {{QStringLiteral("owner"), item->data(0, kIdRole)}}, &it)) {
    fail(Session().conn.lastError());
    return;
  }
  if (it.next()) {
    do item->addChild(makeNode(it));
    while (it.next());
  }
}

// Depth-first search with an explicit stack over loaded items only; a node under a collapsed
// parent is not present, so its id gives nullptr.
QTreeWidgetItem* Tform_spr::findNode(qint64 id) const {
  QList<QTreeWidgetItem*> stack;
  for (int i = 0; i < m_tree->topLevelItemCount(); ++i) stack << m_tree->topLevelItem(i);
  while (!stack.isEmpty()) {
    QTreeWidgetItem* n = stack.takeLast();
    if (n->data(0, kIdRole).toLongLong() == id) return n;
    for (int i = 0; i < n->childCount(); ++i) stack << n->child(i);
  }
  return nullptr;
}

void Tform_spr::selectNode(QTreeWidgetItem* item) {
  if (!item) return;
  // The grid's query takes the node id as parameter x, and open runs it again.
  m_grid->model()->setOpenerRow({{QStringLiteral("x"), item->data(0, kIdRole)}});
  if (const TResult r = m_grid->model()->open(); !r) fail(r.error());
}

qint64 Tform_spr::suggestedId() const { return NewRowId(Session().conn, QStringLiteral("suser")); }

void Tform_spr::askAdd() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("Добавить?"),
                                             QStringLiteral("Введите номер удаленного пользователя"),
                                             QLineEdit::Normal, QString::number(suggestedId()), &ok);
  if (!ok) return;
  // Cancelling, or entering text that is not a whole number, adds nothing; surrounding spaces are
  // trimmed. For example, " 42 " adds id 42 and "4a" adds nothing.
  const qint64 id = text.trimmed().toLongLong(&ok);
  if (!ok) return;  // not a whole number: cancelled
  addChild(id);
}

bool Tform_spr::addChild(qint64 id) {
  QTreeWidgetItem* parent = m_tree->currentItem();
  // Without a selected node the new row is a root of its own (its owner is its id).
  const qint64 owner = parent ? parent->data(0, kIdRole).toLongLong() : id;
  TDBConnection& c = Session().conn;
  // New rows start with the text "Новый", xcount 0, picture 22 and spassword '?'.
  if (!c.exec(QStringLiteral("insert into ") + table() +
                  QStringLiteral(" (id, owner, text, xcount, picture, spassword) values (:id, :owner, :text, 0, 22, '?')"),
              {{QStringLiteral("id"), id}, {QStringLiteral("owner"), owner}, {QStringLiteral("text"), QStringLiteral("Новый")}})) {
    fail(c.lastError());
    return false;
  }
  // A new root is read back, added, made current and shown in the grid. If that read fails, the
  // row stays inserted and true is still returned.
  if (!parent) {
    TIterator it;
    if (c.open(QStringLiteral("select * from ") + table() + QStringLiteral(" where id=:id"), {{QStringLiteral("id"), id}}, &it) &&
        it.next()) {
      QTreeWidgetItem* root = makeNode(it);
      m_tree->addTopLevelItem(root);
      m_tree->setCurrentItem(root);
      selectNode(root);
    }
    return true;
  }
  // The parent's count is raised in suser and on the node, and its arrow is shown. An expanded
  // parent reloads to show the new child; a collapsed one loads it on its next expansion.
  c.exec(QStringLiteral("update suser set xcount=xcount+1 where id=:xowner;"), {{QStringLiteral("xowner"), owner}});
  parent->setData(0, kIdRole + 2, parent->data(0, kIdRole + 2).toInt() + 1);
  parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (parent->isExpanded()) loadChildren(parent);
  selectNode(parent);
  return true;
}

bool Tform_spr::deleteNode(QTreeWidgetItem* item) {
  if (!item) return false;
  const qint64 id = item->data(0, kIdRole).toLongLong();
  TDBConnection& c = Session().conn;
  QString refusal;
  bool isError = false;
  // StaffDeleteRefusal fills refusal with a reason when the node may not be deleted, and isError
  // chooses a critical box over a warning. Only a failed check is reported as an error.
  if (const TResult r = StaffDeleteRefusal(c, id, &refusal, &isError); !r) {
    fail(r.error());
    return false;
  }
  if (!refusal.isEmpty()) {
    if (isError) QMessageBox::critical(this, windowTitle(), refusal);
    else QMessageBox::warning(this, windowTitle(), refusal);
    return false;
  }
  const qint64 owner = item->data(0, kIdRole + 1).toLongLong();
  if (const TResult r = StaffDelete(c, id, owner); !r) {
    fail(r.error());
    return false;
  }
  QTreeWidgetItem* parent = item->parent();
  // The item is removed only after the database delete succeeds. The parent's count then becomes
  // its number of loaded children left, and the grid is reopened on the parent.
  delete item;
  if (parent) {
    parent->setData(0, kIdRole + 2, qMax(0, parent->childCount()));
    selectNode(parent);
  }
  return true;
}

bool Tform_spr::moveNode(QTreeWidgetItem* item, QTreeWidgetItem* target) {
  if (!item || !target) return false;
  const qint64 id = item->data(0, kIdRole).toLongLong();
  const qint64 to = target->data(0, kIdRole).toLongLong();
  // Starts true, so a failed subtree check also refuses the move, just as a target inside the
  // moved node's own subtree does.
  bool inside = true;
  if (const TResult r = StaffIsInSubtree(Session().conn, table(), to, id, &inside); !r) fail(r.error());
  if (inside) return false;
  if (const TResult r = StaffMove(Session().conn, id, item->data(0, kIdRole + 1).toLongLong(), to); !r) {
    fail(r.error());
    return false;
  }
  QTreeWidgetItem* oldParent = item->parent();
  // The dragged item leaves its old place, and the old parent's count becomes its remaining loaded
  // children. The target gets an arrow and reloads if it is expanded; otherwise the moved node
  // appears on its next expansion.
  delete item;
  if (oldParent) oldParent->setData(0, kIdRole + 2, oldParent->childCount());
  target->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (target->isExpanded()) loadChildren(target);
  return true;
}

void Tform_spr::recountAll() { StaffRecount(Session().conn, table()); }

void Tform_spr::rowPosted(int row) {
  const TDefTableModel* m = m_grid->model();
  // The posted row's node, if loaded, takes the grid's text and picture under the guard. Its saved
  // text is updated too, so itemChanged does not write it again.
  if (QTreeWidgetItem* n = findNode(m->value(row, QStringLiteral("id")).toLongLong())) {
    m_renaming = true;
    if (m->fieldExists(QStringLiteral("text"))) {
      n->setText(0, m->value(row, QStringLiteral("text")).toString());
      n->setData(0, kIdRole + 3, n->text(0));
    }
    if (m->fieldExists(QStringLiteral("picture"))) n->setIcon(0, m_grid->icon(m->value(row, QStringLiteral("picture")).toInt()));
    m_renaming = false;
  }
  // Children counts follow every written row, not only the window's closing.
  recountAll();
  TIterator it;
  // After the recount, each loaded node takes its stored xcount, and shows an arrow only when the
  // count is above zero. Columns are read by position: 0 is id and 1 is xcount. A failed query
  // leaves the nodes as they were, with no message.
  if (!Session().conn.open(QStringLiteral("select id, xcount from ") + table(), {}, &it)) return;
  while (it.next()) {
    QTreeWidgetItem* n = findNode(it.getInt64(0));
    if (!n) continue;
    const int count = it.getInt(1);
    n->setData(0, kIdRole + 2, count);
    n->setChildIndicatorPolicy(count > 0 ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
}

void Tform_spr::closeEvent(QCloseEvent* e) {
  // A row still being edited is posted before closing. Errors from posting and from writeBack are
  // reported, but the close is accepted either way.
  if (m_grid->model()->editingRow() >= 0) {
    if (const TResult r = m_grid->model()->post(); !r) fail(r.error());
  }
  recountAll();
  if (const TResult r = m_grid->writeBack(); !r) fail(r.error());
  e->accept();
}

bool PickFromTree(const QString& definition, QWidget* parent, QVariantMap* chosen) {
  // QPointer because the window deletes itself when it closes.
  QPointer<Tform_spr> w = new Tform_spr(definition, parent);
  w->setWindowModality(Qt::ApplicationModal);
  w->setPicking(true);
  // A failed fill closes, and so deletes, the window.
  if (!w->fill()) {
    w->close();
    return false;
  }
  // Making the first root current also fills the grid, through currentItemChanged; expanding it
  // loads its children.
  if (w->tree()->topLevelItemCount() > 0) {
    w->tree()->topLevelItem(0)->setExpanded(true);
    w->tree()->setCurrentItem(w->tree()->topLevelItem(0));
  }
  // The nested loop runs until the window is destroyed or the application is about to quit.
  QEventLoop loop;
  QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
  w->show();
  QVariantMap result;
  bool picked = false;
  QMetaObject::Connection c = QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  Tform_spr* raw = w.data();
  // Connected after the constructor's own double-click handler, so it runs second and reads the
  // row that handler stored. picked becomes true only when chosen() is non-empty; raw is captured
  // before the loop starts.
  QObject::connect(raw->grid(), &QTableView::doubleClicked, &loop, [&] {
    result = raw->chosen();
    picked = !result.isEmpty();
  });
  loop.exec();
  // Drops the quit connection, which would otherwise outlive this call.
  QObject::disconnect(c);
  // chosen is written only after a pick, and may be null.
  if (picked && chosen) *chosen = result;
  return picked;
}
