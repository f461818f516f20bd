/*
 * A table view with its own TDefTableModel and TCellDelegate, adding columns taken from the
 * definition, colour picking, row drag and drop between grids, lookup menus and posting of edits.
 * loadDefinition loads the model and then buildColumns resets column order and widths. The first
 * model reset that brings rows fits the date and number columns, once per definition, guarded by
 * m_fitted. Edits are posted when the current row leaves the edited row. A colour pick posts at
 * once unless that row was already in edit. Model errors are reported through failed().
 */
#include "xqm6/widgets/defgrid.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include "xqm6/widgets/columnfit.h"

TDefGrid::TDefGrid(TDBConnection* conn, QWidget* parent)
    : QTableView(parent), m_model(new TDefTableModel(conn, this)), m_delegate(new TCellDelegate(false, this)) {
  setModel(m_model);
  setItemDelegate(m_delegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setSectionsClickable(true);
  verticalHeader()->setDefaultSectionSize(20);
  verticalHeader()->hide();
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDefGrid::sortClicked);
  // Opens the colour chooser only when double-click editing is enabled; pickColor itself ignores
  // non-colour and read-only columns.
  connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (editTriggers() & QAbstractItemView::DoubleClicked) pickColor(i);
  });
  // Turns on the ellipsis button for editable colour cells; mousePressEvent handles clicks on it.
  m_delegate->setColorButtons(true);
  // The first rows after a definition was loaded size the date and number columns.
  connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
    // Only the first reset that brings rows after a load fits the columns; later refreshes keep
    // the operator's widths until loadDefinition clears the flag.
    if (m_fitted || m_model->rowCount() == 0) return;
    m_fitted = true;
    FitColumns(this, *m_model, true);
  });
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
}

namespace {
const char* const kRowMime = "application/x-xqm6-row";
}

void TDefGrid::startDrag(Qt::DropActions) {
  const int r = currentRowIndex();
  if (r < 0) return;
  auto* mime = new QMimeData;
  // The row travels as a compact JSON object mapping field names to values. The drag is copy-only,
  // so the source row stays.
  mime->setData(QString::fromLatin1(kRowMime),
                QJsonDocument(QJsonObject::fromVariantMap(m_model->rowValues(r))).toJson(QJsonDocument::Compact));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

void TDefGrid::dragEnterEvent(QDragEnterEvent* e) {
  // Drops from this same grid are refused, and rows are taken only by models that accept drops.
  if (e->source() != this && e->mimeData()->hasFormat(QString::fromLatin1(kRowMime)) && m_model->acceptsDrops())
    e->acceptProposedAction();
  else
    e->ignore();
}

void TDefGrid::dragMoveEvent(QDragMoveEvent* e) {
  if (e->source() != this && m_model->acceptsDrops()) e->acceptProposedAction();
  else e->ignore();
}

void TDefGrid::dropEvent(QDropEvent* e) {
  if (e->source() == this || !m_model->acceptsDrops()) return e->ignore();
  const QVariantMap row =
      QJsonDocument::fromJson(e->mimeData()->data(QString::fromLatin1(kRowMime))).object().toVariantMap();
  if (const TResult r = m_model->insertDropped(row); !r) emit failed(r.error());
  // The drop is accepted even when the insert failed; the failure has already been reported
  // through failed().
  e->acceptProposedAction();
}

void TDefGrid::mousePressEvent(QMouseEvent* e) {
  // The ellipsis button of a selected colour cell (drawn only there) picks its colour.
  const QModelIndex i = indexAt(e->position().toPoint());
  // The press is taken over only on a selected, editable colour cell and inside its button square.
  // Every other press goes to the view, including the first click that selects the cell.
  if (e->button() == Qt::LeftButton && i.isValid() && selectionModel()->isSelected(i) &&
      m_delegate->colorButtonAt(i, true) && TCellDelegate::colorButtonRect(visualRect(i)).contains(e->position().toPoint())) {
    setCurrentIndex(i);
    pickColor(i);
    e->accept();
    return;
  }
  QTableView::mousePressEvent(e);
}

void TDefGrid::pickColor(const QModelIndex& index) {
  if (!index.isValid()) return;
  const TColumnDef& c = m_model->columnDef(index.column());
  if (c.readOnly || !IsColorField(c.field)) return;
  bool ok = false;
  // A non-numeric value opens the chooser at white.
  const qint64 now = m_model->value(index.row(), c.field).toLongLong(&ok);
  const QColor start = ok ? WindowsColor(now) : QColor(Qt::white);
  // When colorChooser is set it replaces the dialog; an invalid colour from either means cancel,
  // and nothing changes.
  const QColor chosen = colorChooser ? colorChooser(start) : QColorDialog::getColor(start, this);
  if (!chosen.isValid()) return;
  // A row already in edit keeps collecting changes and is posted when it is left; otherwise this
  // single change is posted at once.
  const bool wasEditing = m_model->editingRow() == index.row();
  m_model->setValue(index.row(), c.field, WindowsColorValue(chosen));
  if (wasEditing) return;
  if (const TResult r = m_model->post(); !r) emit failed(r.error());
}

TResult TDefGrid::loadDefinition(const QString& optionsDir, const QString& name, const TQueryUser& user) {
  m_optionsDir = optionsDir;
  // Cleared before loading so that the first reset with rows can fit the new columns.
  m_fitted = false;
  TResult loaded = m_model->load(optionsDir, name, user);
  // Columns are built even when loading failed, and the load result is returned afterwards.
  buildColumns();
  return loaded;
}

void TDefGrid::buildColumns() {
  QHeaderView* h = horizontalHeader();
  // A fresh definition starts from its own order.
  for (int v = 0; v < h->count(); ++v) {
    const int l = h->logicalIndex(v);
    if (l != v) h->moveSection(h->visualIndex(v), v);
  }
  // Widths come from the definition first, then FitColumns widens them; values are measured only
  // when rows are already present.
  for (int c = 0; c < m_model->columnCount(); ++c) setColumnWidth(c, m_model->columnDef(c).width);
  FitColumns(this, *m_model, m_model->rowCount() > 0);
}

QList<QPair<QString, int>> TDefGrid::presentColumns() const {
  QList<QPair<QString, int>> out;
  const QHeaderView* h = horizontalHeader();
  // Walks the visual positions so the list follows the on-screen order, giving each column's field
  // and width.
  for (int v = 0; v < h->count(); ++v) {
    const int l = h->logicalIndex(v);
    out << qMakePair(m_model->columnDef(l).field, columnWidth(l));
  }
  return out;
}

QList<int> TDefGrid::presentWidths() const {
  QList<int> w;
  for (int c = 0; c < m_model->columnCount(); ++c) w << columnWidth(c);
  return w;
}

TResult TDefGrid::writeBack() {
  // With no definition loaded, nothing is written and a default result is returned.
  if (m_model->def().name.isEmpty()) return {};
  return WriteBackColumns(TableDefPath(m_optionsDir, m_model->def().name), &m_model->def(), presentColumns());
}

int TDefGrid::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TDefGrid::setIconStrip(const QPixmap& strip) { m_delegate->setIconStrip(strip); }

QPixmap TDefGrid::icon(int n) const { return m_delegate->icon(n); }

void TDefGrid::sortClicked(int logicalIndex) {
  if (!m_titleSorting) return;
  if (const TResult r = m_model->sortByColumn(logicalIndex); !r) emit failed(r.error());
}

TResult TDefGrid::buildLookupMenu(std::unique_ptr<QMenu>* built) {
  // The menu is cleared first, so every early return leaves none: no current cell, a column
  // without the pop-up flag, or a lookup failure.
  built->reset();
  const QModelIndex idx = currentIndex();
  if (!idx.isValid()) return {};
  const TColumnDef& c = m_model->columnDef(idx.column());
  if (!c.popup) return {};
  QList<TLookupItem> items;
  if (TResult r = m_model->lookupItems(idx.row(), idx.column(), &items); !r) return r;
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("lookupMenu"));
  const int row = idx.row();
  const int col = idx.column();
  // Builds the menu recursively: items with children become submenus and leaves become actions
  // carrying their id. Row and column are captured by value, so an action fills the group for the
  // cell that was current when the menu was built.
  std::function<void(QMenu*, const QList<TLookupItem>&)> add = [&](QMenu* m, const QList<TLookupItem>& list) {
    for (const TLookupItem& it : list) {
      if (it.separator) {
        m->addSeparator();
      } else if (!it.children.isEmpty()) {
        QMenu* sub = m->addMenu(icon(it.picture), it.caption);
        add(sub, it.children);
      } else {
        QAction* a = m->addAction(icon(it.picture), it.caption);
        a->setData(it.id);
        connect(a, &QAction::triggered, this, [this, row, col, id = it.id] {
          if (const TResult r = m_model->fillLookupGroup(row, col, id); !r) emit failed(r.error());
        });
      }
    }
  };
  add(menu.get(), items);
  *built = std::move(menu);
  return {};
}

void TDefGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Posts only when the row changes and the row being left is the one in edit; moving between
  // columns of the same row keeps editing.
  if (previous.isValid() && current.row() != previous.row() && m_model->editingRow() == previous.row()) {
    if (const TResult r = m_model->post(); !r) emit failed(r.error());
  }
}

void TDefGrid::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex idx = indexAt(e->pos());
  // Moving the current cell to the clicked one means the menu is built for it. It may also post an
  // edited row through currentChanged.
  if (idx.isValid()) setCurrentIndex(idx);
  std::unique_ptr<QMenu> built;
  if (const TResult r = buildLookupMenu(&built); !r) emit failed(r.error());
  if (!built) return;
  // Ownership passes to Qt: the menu deletes itself when closed.
  QMenu* menu = built.release();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}
