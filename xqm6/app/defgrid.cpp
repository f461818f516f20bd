/*
 * A table view over TDefTableModel whose columns come from a definition loaded by loadDefinition.
 * A custom delegate colours each row from its BKCOLOR and FONTCOLOR values and draws icons cut
 * from a 21-pixel-wide strip. Colour columns are edited through QColorDialog on double-click
 * instead of as text. Rows are dragged between grids as a JSON map, and an edited row is posted
 * when the cursor leaves it. The context menu offers lookup values, writeBack stores column order
 * and widths into the definition file, and ExportGrid writes the model to an .xlsx file.
 */
#include "xqm6/app/defgrid.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QUrl>

#include "xqm6/app/errorreport.h"
#include "xqm6/core/xlsxexport.h"

namespace {

// Windows colour (0x00BBGGRR) to a colour and back.
QColor winColor(qint64 v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
// Inverse of winColor: QColor(0,0,255) gives 255 << 16 = 0xFF0000, and winColor(0x0000FF) gives
// pure red.
qint64 winValue(const QColor& c) { return c.red() | (c.green() << 8) | (qint64(c.blue()) << 16); }

class TCellDelegate : public QStyledItemDelegate {
 public:
  explicit TCellDelegate(TDefGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
  // Row colours apply only to unselected cells, so the selection highlight stays visible. A value
  // of 0 or a non-numeric value leaves the default colour.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TDefTableModel* m = m_grid->model();
    const TColumnDef& c = m->columnDef(index.column());
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const bool selected = option.state & QStyle::State_Selected;
    if (!selected) {
      bool ok = false;
      const qint64 bk = m->value(index.row(), QStringLiteral("BKCOLOR")).toLongLong(&ok);
      if (ok && bk > 0) o.backgroundBrush = winColor(bk);
      const qint64 fc = m->value(index.row(), QStringLiteral("FONTCOLOR")).toLongLong(&ok);
      if (ok && fc > 0) o.palette.setColor(QPalette::Text, winColor(fc));
    }
    QString iconField;
    if (c.field.startsWith(QLatin1String("PIC_"), Qt::CaseInsensitive)) iconField = c.field;
    // A column titled "Вид" draws its icon from the field of the column titled "Рисунок"; if
    // several match, the last one wins.
    if (c.title == QStringLiteral("Вид")) {
      for (const TColumnDef& d : m->def().columns) {
        if (d.title == QStringLiteral("Рисунок")) iconField = d.field;
      }
    }
    if (!iconField.isEmpty()) {
      const QVariant v = m->value(index.row(), iconField);
      // When an icon value is present, only the icon is painted over the background and the cell
      // text is skipped. A non-numeric value converts to 0 and shows icon 0.
      if (!v.isNull() && !v.toString().isEmpty()) {
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        p->drawPixmap(option.rect.left() + 4, option.rect.top() + 1, m_grid->icon(v.toInt()));
        return;
      }
    }
    QStyledItemDelegate::paint(p, o, index);
  }

  // Colour cells are edited with the colour dialog, not as text.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Returning no editor leaves double-click to pickColor for colour fields.
    if (IsColorField(m_grid->model()->columnDef(index.column()).field)) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

 private:
  TDefGrid* m_grid;
};

}  // namespace

TDefGrid::TDefGrid(TDBConnection* conn, QWidget* parent)
    : QTableView(parent), m_model(new TDefTableModel(conn, this)) {
  setModel(m_model);
  setItemDelegate(new TCellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // pickColor also requires the DoubleClicked trigger, so switching editing off disables colour
  // picking too.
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

// The payload is the current row's values as compact JSON under kRowMime. The drag is a copy, so
// the source row stays in place.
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

// Drops from the same grid are refused, and the target model must report acceptsDrops.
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
  // Re-checks the source and model because dropEvent can arrive without a preceding accepted enter
  // event.
  if (e->source() == this || !m_model->acceptsDrops()) return e->ignore();
  const QVariantMap row =
      QJsonDocument::fromJson(e->mimeData()->data(QString::fromLatin1(kRowMime))).object().toVariantMap();
  QString error;
  // A failed insert with an empty error message is silent, and the drop is accepted even when the
  // insert failed.
  if (!m_model->insertDropped(row, &error) && !error.isEmpty()) emit failed(error);
  e->acceptProposedAction();
}

// The prefix match is case-insensitive, so a field such as "bkcolor2" also counts as a colour
// field.
bool IsColorField(const QString& field) {
  return field.startsWith(QLatin1String("BKCOLOR"), Qt::CaseInsensitive) ||
         field.startsWith(QLatin1String("FONTCOLOR"), Qt::CaseInsensitive);
}

// Opens the colour dialog on the cell's current colour, or on white when the value is not numeric.
// Cancelling returns an invalid colour and changes nothing.
void TDefGrid::pickColor(const QModelIndex& index) {
  if (!index.isValid() || !(editTriggers() & QAbstractItemView::DoubleClicked)) return;
  const TColumnDef& c = m_model->columnDef(index.column());
  if (c.readOnly || !IsColorField(c.field)) return;
  bool ok = false;
  const qint64 now = m_model->value(index.row(), c.field).toLongLong(&ok);
  const QColor chosen = QColorDialog::getColor(ok ? winColor(now) : QColor(Qt::white), this);
  if (!chosen.isValid()) return;
  // If this row was already being edited, the new value waits for the post in currentChanged;
  // otherwise it is posted at once.
  const bool wasEditing = m_model->editingRow() == index.row();
  m_model->setValue(index.row(), c.field, winValue(chosen));
  QString e;
  if (!wasEditing && !m_model->post(&e)) emit failed(e);
}

bool TDefGrid::loadDefinition(const QString& optionsDir, const QString& name, const TQueryUser& user,
                              QString* error) {
  m_optionsDir = optionsDir;
  // buildColumns runs even when the load failed, so the header always matches what the model now
  // holds.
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

// Field and width pairs come in visual order, as the user arranged the columns; this is what
// writeBack stores.
QList<QPair<QString, int>> TDefGrid::presentColumns() const {
  QList<QPair<QString, int>> out;
  const QHeaderView* h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) {
    const int l = h->logicalIndex(v);
    out << qMakePair(m_model->columnDef(l).field, columnWidth(l));
  }
  return out;
}

// Widths in logical (model) column order, matching the model's columns for the export.
QList<int> TDefGrid::presentWidths() const {
  QList<int> w;
  for (int c = 0; c < m_model->columnCount(); ++c) w << columnWidth(c);
  return w;
}

bool TDefGrid::writeBack(QString* error) {
  // A grid with no loaded definition has nothing to write back and counts as success.
  if (m_model->def().name.isEmpty()) return true;
  return WriteBackColumns(TableDefPath(m_optionsDir, m_model->def().name), &m_model->def(), presentColumns(), error);
}

int TDefGrid::currentRowIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

QPixmap TDefGrid::icon(int n) const {
  // Icon n covers x from n*21 to n*21+20. A 63-pixel strip allows n from 0 to 2; any other n gives
  // an empty pixmap.
  if (m_icons.isNull() || n < 0 || (n + 1) * 21 > m_icons.width()) return QPixmap();
  return m_icons.copy(n * 21, 0, 21, 21);
}

void TDefGrid::sortClicked(int logicalIndex) {
  QString error;
  // Sorting is done by the model, since QTableView sorting is not enabled. A failure with an empty
  // error message is silent.
  if (!m_model->sortByColumn(logicalIndex, &error) && !error.isEmpty()) emit failed(error);
}

// Returns a menu owned by the caller, or nullptr when there is no current cell, the column is not
// a popup, or lookupItems fails (that call fills the error).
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
  // The recursive lambda captures itself by reference. It is only called before this function
  // returns, so nested children become submenus.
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
        // Each leaf captures the row, column and id at build time, so choosing it fills that cell
        // even if the cursor has moved since.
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
  // Leaving a row that is being edited posts it. Moves within the same row do not post.
  if (previous.isValid() && current.row() != previous.row() && m_model->editingRow() == previous.row()) {
    QString e;
    if (!m_model->post(&e)) emit failed(e);
  }
}

void TDefGrid::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex idx = indexAt(e->pos());
  // Right-click first makes the clicked cell current, which may post an edited row, so the menu
  // refers to that cell.
  if (idx.isValid()) setCurrentIndex(idx);
  QString error;
  QMenu* menu = buildLookupMenu(&error);
  if (!error.isEmpty()) emit failed(error);
  if (!menu) return;
  // The popup deletes itself when it closes, so every right-click's menu is freed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

// A process-wide flag, true by default, returned by reference so callers can switch it.
bool& OpenExportedFiles() {
  static bool open = true;
  return open;
}

bool ExportGrid(TDefGrid* grid, QWidget* parent, QString* file) {
  TDefTableModel* m = grid->model();
  if (m->def().name.isEmpty()) {
    QMessageBox::warning(parent, QStringLiteral("Экспорт"), QStringLiteral("Набор данных отсутствует!"));
    return false;
  }
  QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  // The file name is the definition name plus a "_yyyyMMdd_HHmmss" timestamp; a slash in the name
  // becomes "_" so the file stays in the temp folder.
  QString name = m->def().name + QLatin1Char('_') +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".xlsx");
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  const QString path = dir + QLatin1Char('/') + name;
  QString error;
  if (!ExportModelXlsx(*m, grid->presentWidths(), path, &error)) {
    ReportError(QStringLiteral("Ошибка экспорта: ") + error, parent);
    return false;
  }
  if (file) *file = path;
  // The path is handed back before the opening attempt. When no program opens it, the user is told
  // where it is and the export still counts as success.
  if (OpenExportedFiles() && !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    QMessageBox::information(parent, QStringLiteral("Экспорт"),
                             QStringLiteral("Нет программы для таблиц. Файл сохранен: ") + path);
  }
  return true;
}
