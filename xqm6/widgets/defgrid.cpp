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
  connect(this, &QTableView::doubleClicked, this, &TDefGrid::pickColor);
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
  mime->setData(QString::fromLatin1(kRowMime),
                QJsonDocument(QJsonObject::fromVariantMap(m_model->rowValues(r))).toJson(QJsonDocument::Compact));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->exec(Qt::CopyAction);
}

void TDefGrid::dragEnterEvent(QDragEnterEvent* e) {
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
  QString error;
  if (!m_model->insertDropped(row, &error) && !error.isEmpty()) emit failed(error);
  e->acceptProposedAction();
}

void TDefGrid::pickColor(const QModelIndex& index) {
  if (!index.isValid() || !(editTriggers() & QAbstractItemView::DoubleClicked)) return;
  const TColumnDef& c = m_model->columnDef(index.column());
  if (c.readOnly || !IsColorField(c.field)) return;
  bool ok = false;
  const qint64 now = m_model->value(index.row(), c.field).toLongLong(&ok);
  const QColor chosen = QColorDialog::getColor(ok ? WindowsColor(now) : QColor(Qt::white), this);
  if (!chosen.isValid()) return;
  const bool wasEditing = m_model->editingRow() == index.row();
  m_model->setValue(index.row(), c.field, WindowsColorValue(chosen));
  QString e;
  if (!wasEditing && !m_model->post(&e)) emit failed(e);
}

bool TDefGrid::loadDefinition(const QString& optionsDir, const QString& name, const TQueryUser& user,
                              QString* error) {
  m_optionsDir = optionsDir;
  const bool ok = m_model->load(optionsDir, name, user, error);
  buildColumns();
  return ok;
}

void TDefGrid::buildColumns() {
  QHeaderView* h = horizontalHeader();
  // A fresh definition starts from its own order.
  for (int v = 0; v < h->count(); ++v) {
    const int l = h->logicalIndex(v);
    if (l != v) h->moveSection(h->visualIndex(v), v);
  }
  for (int c = 0; c < m_model->columnCount(); ++c) setColumnWidth(c, m_model->columnDef(c).width);
}

QList<QPair<QString, int>> TDefGrid::presentColumns() const {
  QList<QPair<QString, int>> out;
  const QHeaderView* h = horizontalHeader();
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

bool TDefGrid::writeBack(QString* error) {
  if (m_model->def().name.isEmpty()) return true;
  return WriteBackColumns(TableDefPath(m_optionsDir, m_model->def().name), &m_model->def(), presentColumns(), error);
}

int TDefGrid::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TDefGrid::setIconStrip(const QPixmap& strip) { m_delegate->setIconStrip(strip); }

QPixmap TDefGrid::icon(int n) const { return m_delegate->icon(n); }

void TDefGrid::sortClicked(int logicalIndex) {
  QString error;
  if (!m_model->sortByColumn(logicalIndex, &error) && !error.isEmpty()) emit failed(error);
}

QMenu* TDefGrid::buildLookupMenu(QString* error) {
  const QModelIndex idx = currentIndex();
  if (!idx.isValid()) return nullptr;
  const TColumnDef& c = m_model->columnDef(idx.column());
  if (!c.popup) return nullptr;
  QList<TLookupItem> items;
  if (!m_model->lookupItems(idx.row(), idx.column(), &items, error)) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("lookupMenu"));
  const int row = idx.row();
  const int col = idx.column();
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
          QString e;
          if (!m_model->fillLookupGroup(row, col, id, &e)) emit failed(e);
        });
      }
    }
  };
  add(menu, items);
  return menu;
}

void TDefGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (previous.isValid() && current.row() != previous.row() && m_model->editingRow() == previous.row()) {
    QString e;
    if (!m_model->post(&e)) emit failed(e);
  }
}

void TDefGrid::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex idx = indexAt(e->pos());
  if (idx.isValid()) setCurrentIndex(idx);
  QString error;
  QMenu* menu = buildLookupMenu(&error);
  if (!error.isEmpty()) emit failed(error);
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}
