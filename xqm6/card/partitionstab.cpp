/*
 * Shows an object's partitions, with a schedule combo in the side column and a grid reread every
 * 10 s while the tab is visible. New rows get the next free number and a default name. Deleting a
 * partition first deletes its zone rows. After each model reset the state column gets its
 * colouring delegate and the combo is tied again to the current row. Picking a schedule posts
 * pending edits, writes the partition's schedule and rereads the grid.
 */
#include "xqm6/card/partitionstab.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/objects/armschedulerecord.h"
#include "xqm6/widgets/celldelegate.h"
#include "xqm6/widgets/defgrid.h"

const char* const kDuplicatePartition =
    "Раздел с данным номером уже существует, пожалуйста выберите другой номер раздела.";

namespace {

// The state column in the object map's colours: 1 disarmed (c2), 2 alarm (c1, white text),
// 3 armed (c0), 4 not serviced (c6), any other value no events (c4); no state draws normally.
class TStateDelegate : public QStyledItemDelegate {
 public:
  TStateDelegate(const TCardContext* ctx, QObject* parent) : QStyledItemDelegate(parent), m_ctx(ctx) {}
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    const auto* m = static_cast<const TDefTableModel*>(index.model());
    const QVariant state = m->value(index.row(), QStringLiteral("state"));
    // A state that is null or empty keeps the default look.
    if (state.isNull() || state.toString().isEmpty()) return;
    const int s = state.toInt();
    const int c = s == 1 ? 2 : s == 2 ? 1 : s == 3 ? 0 : s == 4 ? 6 : 4;
    o->backgroundBrush = WindowsColor(m_ctx->color(c));
    if (s == 2) o->palette.setColor(QPalette::Text, Qt::white);
  }

 private:
  const TCardContext* m_ctx;
};

}  // namespace

TCardPartitionsTab::TCardPartitionsTab(const TCardContext* ctx, QWidget* parent)
    : TCardChildTab(ctx, {QStringLiteral("Разделы"), QStringLiteral("Добавить?"), QStringLiteral("Удалить раздел?"),
                          QString::fromUtf8(kDuplicatePartition)},
                    parent) {
  setObjectName(QStringLiteral("tabPartitions"));
  m_schedule = new QComboBox(this);
  m_schedule->setObjectName(QStringLiteral("cbSchedule"));
  m_schedule->setMinimumWidth(200);
  // The label and combo go in at positions 2 and 3 of the side layout.
  sideLayout()->insertWidget(2, new QLabel(QStringLiteral("Расписание"), this));
  sideLayout()->insertWidget(3, m_schedule);
  m_timer = new QTimer(this);
  m_timer->setInterval(10000);
  // A tick is skipped while a row is being edited (editingRow() 0 or more).
  connect(m_timer, &QTimer::timeout, this, [this] {
    if (model()->editingRow() < 0) refresh();
  });
  // The number comes from NextChildNumber for the row's object, and a failure there is passed on.
  // For n = 3 the name becomes "Раздел № 3", and the state is cleared.
  fillNewRow = [ctx](TDefTableModel* m, int row) -> TResult {
    int n = 1;
    if (TResult r = NextChildNumber(*ctx->conn, QStringLiteral("razdel"), QStringLiteral("n"),
                                    m->value(row, QStringLiteral("id_obj")).toInt(), &n);
        !r)
      return r;
    m->setValue(row, QStringLiteral("n"), n);
    m->setValue(row, QStringLiteral("razdel"), QStringLiteral("Раздел № %1").arg(n));
    m->setValue(row, QStringLiteral("state"), QVariant());
    return {};
  };
  // The zone states of the partition go first.
  beforeDelete = [ctx](TDefTableModel* m, int row) -> TResult {
    // A failure here is returned, under "Разделы", as the result of the delete step.
    if (!ctx->conn->exec(QStringLiteral("delete from zone where id_obj=:o and n_razdel=:n"),
                         {{QStringLiteral("o"), m->value(row, QStringLiteral("id_obj"))},
                          {QStringLiteral("n"), m->value(row, QStringLiteral("n"))}}))
      return TResult::Fail(QStringLiteral("Разделы"), ctx->conn->lastError());
    return {};
  };
  connect(m_schedule, &QComboBox::activated, this, [this](int i) { chooseSchedule(i); });
  // Each reset installs a new delegate, parented to the grid, on the named_state column.
  // UniqueConnection keeps repeated resets from connecting the row signal more than once.
  connect(model(), &QAbstractItemModel::modelReset, this, [this] {
    const int c = model()->modelColumnOfField(QStringLiteral("named_state"));
    if (c >= 0) grid()->setItemDelegateForColumn(c, new TStateDelegate(m_ctx, grid()));
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TCardPartitionsTab::currentPartitionChanged, Qt::UniqueConnection);
    currentPartitionChanged();
  });
}

void TCardPartitionsTab::showEvent(QShowEvent* e) {
  TCardChildTab::showEvent(e);
  m_timer->start();
}

// With the timer running only while the tab is shown, a hidden tab is never reread.
void TCardPartitionsTab::hideEvent(QHideEvent* e) {
  m_timer->stop();
  TCardChildTab::hideEvent(e);
}

void TCardPartitionsTab::reloadSchedules() {
  // m_filling keeps chooseSchedule from acting while the combo is refilled. Without an object id,
  // or if reading fails, only "(нет)" with id 0 remains.
  m_filling = true;
  m_schedule->clear();
  m_schedule->addItem(QStringLiteral("(нет)"), 0);
  QList<TArmScheduleRecord> list;
  if (objectId() != 0 && ReadObjectSchedules(*m_ctx->conn, objectId(), &list))
    for (const TArmScheduleRecord& s : list) m_schedule->addItem(s.name, s.id);
  m_filling = false;
  currentPartitionChanged();
}

void TCardPartitionsTab::currentPartitionChanged() {
  const int r = grid()->currentRowIndex();
  m_filling = true;
  // With no current row, or a schedule id not in the list, "(нет)" is selected. The combo is
  // disabled without a row or when the card is read-only.
  const qint64 id = r >= 0 ? model()->value(r, QStringLiteral("schedule_id")).toLongLong() : 0;
  const int i = m_schedule->findData(id);
  m_schedule->setCurrentIndex(i >= 0 ? i : 0);
  m_schedule->setEnabled(r >= 0 && !m_ctx->readOnly);
  m_filling = false;
}

bool TCardPartitionsTab::chooseSchedule(int index) {
  // Ignores changes made while filling and any change in read-only mode.
  if (m_filling || m_ctx->readOnly) return false;
  const int r = grid()->currentRowIndex();
  // post() commits pending grid edits first, and if it fails the schedule is not changed.
  if (r < 0 || index < 0 || index >= m_schedule->count() || !post()) return false;
  m_schedule->setCurrentIndex(index);
  // Writes the chosen item's id for the partition's number; choosing "(нет)" writes 0.
  const TResult done = SetPartitionSchedule(*m_ctx->conn, objectId(), model()->value(r, QStringLiteral("n")).toInt(),
                                            m_schedule->itemData(index).toLongLong());
  if (!done) {
    reportFailure(done.error());
    return false;
  }
  return refresh();
}
