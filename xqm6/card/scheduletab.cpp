/*
 * Builds the schedule tab: a two-column list of the object's schedules with add, save and delete
 * buttons on the left, and a schedule editor in a scroll area on the right. load reads the
 * schedules and refills the list, keeping the schedule that was selected by its id. fillList and
 * select move the selection with the list's signals blocked, so changes made in code do not call
 * select again. The editor is bound to a copy of the chosen record held in m_current. Each
 * successful add, save or remove rereads the list and emits schedulesChanged.
 */
#include "xqm6/card/scheduletab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "xqm6/card/armscheduleview.h"

TCardScheduleTab::TCardScheduleTab(const TCardContext* ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
  setObjectName(QStringLiteral("tabSchedule"));
  m_list = new QTableWidget(0, 2, this);
  m_list->setObjectName(QStringLiteral("lvSchedules"));
  m_list->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование")});
  m_list->horizontalHeader()->setStretchLastSection(true);
  m_list->verticalHeader()->hide();
  m_list->setColumnWidth(0, 50);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setFixedWidth(230);
  m_view = new TArmScheduleView(this);
  m_add = new QPushButton(QStringLiteral("Добавить"), this);
  m_add->setObjectName(QStringLiteral("btnScheduleAdd"));
  m_save = new QPushButton(QStringLiteral("Сохранить"), this);
  m_save->setObjectName(QStringLiteral("btnScheduleSave"));
  m_delete = new QPushButton(QStringLiteral("Удалить"), this);
  m_delete->setObjectName(QStringLiteral("btnScheduleDelete"));
  auto* left = new QVBoxLayout;
  left->addWidget(m_list, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_add);
  buttons->addWidget(m_save);
  buttons->addWidget(m_delete);
  left->addLayout(buttons);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(m_view);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* l = new QHBoxLayout(this);
  l->addLayout(left);
  l->addWidget(scroll, 1);
  connect(m_add, &QPushButton::clicked, this, [this] { add(); });
  connect(m_save, &QPushButton::clicked, this, [this] { save(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { remove(); });
  // Only the new row is used, so a click in either column selects the same record.
  connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) { select(row); });
  // Until load gives an object id, Add stays disabled, and Save and Delete stay disabled with
  // nothing selected.
  updateButtons();
}

bool TCardScheduleTab::load(int objectId) {
  m_objectId = objectId;
  // The id of the bound schedule before the reread, or 0 with none bound. With ids 3 and 7 listed
  // and 7 selected, 7 stays selected at whatever row it lands on.
  const qint64 keep = m_current ? m_current->id : 0;
  // On failure the operator is told and the list is not refilled.
  if (const TResult r = ReadObjectSchedules(*m_ctx->conn, objectId, &m_schedules); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  fillList(keep);
  return true;
}

void TCardScheduleTab::fillList(qint64 selectId) {
  // Without blocking, setRowCount and setItem could emit currentCellChanged and call select while
  // the table and m_schedules are out of step.
  m_list->blockSignals(true);
  m_list->setRowCount(m_schedules.size());
  int chosen = -1;
  for (int i = 0; i < m_schedules.size(); ++i) {
    m_list->setItem(i, 0, new QTableWidgetItem(QString::number(m_schedules[i].id)));
    m_list->setItem(i, 1, new QTableWidgetItem(m_schedules[i].name));
    if (m_schedules[i].id == selectId) chosen = i;
  }
  m_list->blockSignals(false);
  // An id that is no longer listed, or 0, falls back to the first row. An empty list leaves -1,
  // which select treats as no selection.
  if (chosen < 0 && !m_schedules.isEmpty()) chosen = 0;
  select(chosen);
}

bool TCardScheduleTab::select(int row) {
  // An out-of-range row, including -1, unbinds the editor before releasing the record so the view
  // is not left pointing at it.
  if (row < 0 || row >= m_schedules.size()) {
    m_view->bind(nullptr);
    m_current.reset();
    updateButtons();
    return false;
  }
  // A copy: edits in the view change m_current, not m_schedules, until save writes it and load
  // rereads the list.
  m_current = std::make_unique<TArmScheduleRecord>(m_schedules[row]);
  m_view->bind(m_current.get());
  // setCurrentCell would otherwise emit currentCellChanged and call select again.
  m_list->blockSignals(true);
  m_list->setCurrentCell(row, 1);
  m_list->blockSignals(false);
  updateButtons();
  return true;
}

void TCardScheduleTab::updateButtons() {
  // Add needs an object, while Save and Delete need a bound record. The editor is locked only by
  // the read-only flag.
  m_add->setEnabled(!m_readOnly && m_objectId != 0);
  m_save->setEnabled(!m_readOnly && m_current != nullptr);
  m_delete->setEnabled(!m_readOnly && m_current != nullptr);
  m_view->setEnabled(!m_readOnly);
}

bool TCardScheduleTab::add() {
  if (m_readOnly || m_objectId == 0) return false;
  qint64 id = 0;
  if (const TResult r = AddObjectSchedule(*m_ctx->conn, m_objectId, &id); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  m_current.reset();
  if (const TResult r = ReadObjectSchedules(*m_ctx->conn, m_objectId, &m_schedules); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  // The new schedule's id is passed, so it becomes selected. If the reread does not contain it,
  // the first row is selected.
  fillList(id);
  emit schedulesChanged();
  return true;
}

bool TCardScheduleTab::save() {
  if (m_readOnly || !m_current) return false;
  if (const TResult r = SaveObjectSchedule(*m_ctx->conn, *m_current); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  // m_current is still set here, so load keeps the saved schedule selected by its id.
  load(m_objectId);
  emit schedulesChanged();
  return true;
}

bool TCardScheduleTab::remove(bool ask) {
  if (m_readOnly || !m_current) return false;
  // With ask false the confirmation is skipped.
  if (ask && !m_ctx->confirm(QStringLiteral("Удалить расписание \"%1\"?").arg(m_current->name))) return false;
  if (const TResult r = DeleteObjectSchedule(*m_ctx->conn, m_current->id); !r) {
    m_ctx->show(QMessageBox::Critical, r.error());
    return false;
  }
  // Clearing the record first makes load's kept id 0, so the first remaining row becomes selected.
  m_current.reset();
  load(m_objectId);
  emit schedulesChanged();
  return true;
}

// Only the enablement of the buttons and the editor changes. The list stays usable.
void TCardScheduleTab::setReadOnly(bool on) {
  m_readOnly = on;
  updateButtons();
}
