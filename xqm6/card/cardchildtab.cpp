/*
 * Provides a card tab that lists one object's child rows in a definition-driven grid with Add and
 * Delete buttons, plus a helper for numbering new child rows. load reads the grid definition once,
 * binds the object's row and opens the model; refresh reopens it and keeps the current row. Add
 * and delete first post any pending edit, then run the optional hooks canAdd, fillNewRow and
 * beforeDelete around the model calls. Each failure goes through reportFailure, which can turn a
 * duplicate-key error into the tab's own warning text.
 */
#include "xqm6/card/cardchildtab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/widgets/defgrid.h"

// Gives the highest number in the column among this object's rows plus one, or 1 when the object
// has no rows yet, through coalesce.
TResult NextChildNumber(TDBConnection& conn, const QString& table, const QString& column, int objectId, int* next) {
  // Table and column are this program's own names, never outside input.
  TIterator it;
  if (!conn.open(QStringLiteral("select coalesce(max(%1), 0) + 1 from %2 where id_obj = :id").arg(column, table),
                 {{QStringLiteral("id"), objectId}}, &it) ||
      !it.next())
    return TResult::Fail(QStringLiteral("NextChildNumber"), conn.lastError());
  *next = it.getInt(0);
  return {};
}

TCardChildTab::TCardChildTab(const TCardContext* ctx, const Texts& texts, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_texts(texts), m_grid(new TDefGrid(ctx->conn, this)) {
  m_grid->setObjectName(QStringLiteral("grid"));
  m_add = new QPushButton(QStringLiteral("Добавить"), this);
  m_add->setObjectName(QStringLiteral("btnAdd"));
  m_delete = new QPushButton(QStringLiteral("Удалить"), this);
  m_delete->setObjectName(QStringLiteral("btnDelete"));
  auto* l = new QHBoxLayout(this);
  m_main = new QVBoxLayout;
  m_main->addWidget(m_grid, 1);
  l->addLayout(m_main, 1);
  m_side = new QVBoxLayout;
  m_side->addWidget(m_add);
  m_side->addWidget(m_delete);
  m_side->addStretch();
  l->addLayout(m_side);
  connect(m_add, &QPushButton::clicked, this, [this] { add(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { remove(); });
  connect(m_grid, &TDefGrid::failed, this, &TCardChildTab::reportFailure);
}

TDefTableModel* TCardChildTab::model() const { return m_grid->model(); }

void TCardChildTab::reportFailure(const QString& error) {
  // Duplicate-key errors are recognised by their text, and only when the tab has its own message
  // for them; unless keepEditOnDuplicate is set, the rejected edit is also cancelled.
  if (!m_texts.duplicateMessage.isEmpty() && error.contains(QLatin1String("Duplicate entry"))) {
    if (!keepEditOnDuplicate) model()->cancel();
    m_ctx->show(QMessageBox::Warning, m_texts.duplicateMessage);
    return;
  }
  m_ctx->show(QMessageBox::Critical, error);
}

bool TCardChildTab::load(const QVariantMap& objectRow) {
  m_objectRow = objectRow;
  m_objectId = objectRow.value(QStringLiteral("id")).toInt();
  // The definition is loaded only on the first load; later loads just rebind the object row and
  // reopen the data.
  if (!m_defined) {
    if (const TResult r = m_grid->loadDefinition(m_ctx->optionsDir, m_texts.definition, m_ctx->queryUser); !r) {
      reportFailure(r.error());
      return false;
    }
    m_defined = true;
  }
  model()->setOpenerRow(objectRow);
  return refresh();
}

bool TCardChildTab::refresh() {
  if (!m_defined) return false;
  const int current = m_grid->currentRowIndex();
  if (const TResult r = model()->open(); !r) {
    reportFailure(r.error());
    updateButtons();
    return false;
  }
  if (model()->rowCount() > 0 && model()->columnCount() > 0)
    m_grid->setCurrentIndex(model()->index(qBound(0, current, model()->rowCount() - 1), 0));
  updateButtons();
  return true;
}

void TCardChildTab::updateButtons() { m_delete->setEnabled(m_defined && model()->rowCount() > 0); }

bool TCardChildTab::post() {
  // Having nothing being edited counts as success, so add and remove can always call this first.
  if (!m_defined || model()->editingRow() < 0) return true;
  if (const TResult r = model()->post(); !r) {
    const bool duplicate = !m_texts.duplicateMessage.isEmpty() && r.error().contains(QLatin1String("Duplicate entry"));
    if (!(duplicate && keepEditOnDuplicate)) model()->cancel();
    reportFailure(r.error());
    return false;
  }
  return true;
}

bool TCardChildTab::add(bool ask) {
  if (!m_defined || m_readOnly || !post()) return false;
  if (ask && !m_ctx->confirm(m_texts.addQuestion)) return false;
  if (canAdd && !canAdd()) return false;
  int r = -1;
  TResult done = model()->insertNew(&r);
  // Each new row is tied to the tab's object before the fillNewRow hook runs, so the hook can rely
  // on id_obj.
  if (done) model()->setValue(r, QStringLiteral("id_obj"), m_objectId);
  if (done && fillNewRow) done = fillNewRow(model(), r);
  if (done) done = model()->post();
  // Any failed step, whether insert, hook or post, cancels the unsaved row so no half-filled row
  // is left in the model.
  if (!done) {
    model()->cancel();
    reportFailure(done.error());
    return false;
  }
  // The id is read before refresh, because reopening reorders the rows; the loop then selects the
  // row with that id again.
  const qint64 id = model()->value(r, QStringLiteral("id")).toLongLong();
  refresh();
  for (int i = 0; i < model()->rowCount(); ++i)
    if (model()->value(i, QStringLiteral("id")).toLongLong() == id) m_grid->setCurrentIndex(model()->index(i, 0));
  m_delete->setEnabled(true);
  return true;
}

bool TCardChildTab::remove(bool ask) {
  if (!m_defined || m_readOnly || !post()) return false;
  const int r = m_grid->currentRowIndex();
  if (r < 0) return false;
  if (ask && !m_ctx->confirm(m_texts.deleteQuestion)) return false;
  TResult done;
  // beforeDelete can veto the deletion by returning a failure; without the hook, removal goes
  // ahead.
  if (beforeDelete) done = beforeDelete(model(), r);
  if (done) done = model()->removeAt(r);
  if (!done) reportFailure(done.error());
  updateButtons();
  return done.ok();
}

void TCardChildTab::setReadOnly(bool on) {
  m_readOnly = on;
  m_grid->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
  // The context menu is turned off together with editing, and the Add and Delete buttons are
  // hidden.
  m_grid->setContextMenuPolicy(on ? Qt::NoContextMenu : Qt::DefaultContextMenu);
  m_add->setVisible(!on);
  m_delete->setVisible(!on);
}

void TCardChildTab::writeBack() {
  // The card is closing: a layout that cannot be saved is only lost.
  if (m_defined) (void)m_grid->writeBack();
}
