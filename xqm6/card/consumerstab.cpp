/*
 * Turns the child tab into the substations' consumer list, where each consumer row is tied to a
 * zone of the object by zone_num. The zone's name is edited in a box below the grid. Adding a
 * consumer creates its zone in fillNewRow, and removing one deletes the zone first; each happens
 * inside one transaction. afterWrite keeps the zone table in step when an edited row changes its
 * zone number or name. The grid's delegates and the afterWrite hook are installed once, at the
 * first model reset.
 */
#include "xqm6/card/consumerstab.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/substation/consumerzones.h"
#include "xqm6/widgets/defgrid.h"

namespace {

// The column "num" shows the row's place in the grid, not the stored number.
class TRunningNumberDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only the painted text changes: num shows row + 1, right-aligned, whatever number is stored.
  // Sorting or deleting rows therefore renumbers the display, not the data.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    o->text = QString::number(index.row() + 1);
    o->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
  }
};

// "Учреждение": a drop-down of the institutions already entered; a new one may be typed.
class TInstitutionDelegate : public QStyledItemDelegate {
 public:
  TInstitutionDelegate(TDBConnection* conn, QObject* parent) : QStyledItemDelegate(parent), m_conn(conn) {}
  // The known institutions are read again each time an editor opens, so values added since the
  // last edit appear.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbInstitution"));
    box->setEditable(true);
    QStringList known;
    if (ReadInstitutions(*m_conn, &known)) box->addItems(known);  // a failed read only leaves the list empty
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
  }
  // Whatever text the box holds is written, whether it was picked from the list or newly typed.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }

 private:
  TDBConnection* m_conn;
};

}  // namespace

// A duplicate refused by the database shows the busy-zone text, and keepEditOnDuplicate keeps that
// row in editing so the operator can change it.
TCardConsumersTab::TCardConsumersTab(const TCardContext* ctx, QWidget* parent)
    : TCardChildTab(ctx, {kConsumerDefinition, QStringLiteral("Добавить запись?"), QStringLiteral("Удалить запись?"),
                          kConsumerZoneBusy},
                    parent) {
  setObjectName(QStringLiteral("tabConsumers"));
  keepEditOnDuplicate = true;
  auto* nameLabel = new QLabel(QStringLiteral("Название Зоны"), this);
  m_zoneName = new QLineEdit(this);
  m_zoneName->setObjectName(QStringLiteral("edZoneName"));
  mainLayout()->addWidget(nameLabel);
  mainLayout()->addWidget(m_zoneName);
  connect(m_zoneName, &QLineEdit::textEdited, this, &TCardConsumersTab::zoneNameEdited);
  connect(grid()->model(), &QAbstractItemModel::modelReset, this, [this] {
    if (m_hooked) return;
    // The definition's columns exist from the first read on.
    m_hooked = true;
    model()->afterWrite = [this](int row, bool inserted, const QVariantMap& before) {
      return afterWrite(row, inserted, before);
    };
    // A column missing from the definition keeps the grid's default delegate.
    const int num = model()->modelColumnOfField(QStringLiteral("num"));
    if (num >= 0) grid()->setItemDelegateForColumn(num, new TRunningNumberDelegate(grid()));
    const int inst = model()->modelColumnOfField(QStringLiteral("inst"));
    if (inst >= 0) grid()->setItemDelegateForColumn(inst, new TInstitutionDelegate(m_ctx->conn, grid()));
  });
  // The zone-name box follows every reload, every cell change and every move of the current row.
  connect(grid()->model(), &QAbstractItemModel::modelReset, this, &TCardConsumersTab::showZoneName);
  connect(grid()->model(), &QAbstractItemModel::dataChanged, this, &TCardConsumersTab::showZoneName);
  connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TCardConsumersTab::showZoneName);
  // Runs inside add()'s transaction. The zone is created under the name captured in add() before
  // the row gets any value, so a failure at any step returns with the row untouched. The remaining
  // columns get fixed placeholder values.
  fillNewRow = [this](TDefTableModel* m, int row) -> TResult {
    int zone = 0, number = 0;
    if (TResult r = NextZoneNumber(*m_ctx->conn, objectId(), &zone); !r) return r;
    if (TResult r = NextConsumerNumber(*m_ctx->conn, objectId(), &number); !r) return r;
    if (TResult r = AddConsumerZone(*m_ctx->conn, objectId(), zone, m_newZoneName); !r) return r;
    m->setValue(row, QStringLiteral("num"), number);
    m->setValue(row, QStringLiteral("zone_num"), zone);
    m->setValue(row, QStringLiteral("inst"), kNoInstitution);
    m->setValue(row, QStringLiteral("post"), kNoPost);
    m->setValue(row, QStringLiteral("name"), kNoName);
    m->setValue(row, QStringLiteral("phone"), kNoPhone);
    return {};
  };
}

void TCardConsumersTab::showZoneName() {
  const int row = grid()->currentRowIndex();
  // The operator's unsaved text stays while the row is being edited.
  if (row >= 0 && model()->editingRow() == row && m_zoneName->isModified()) return;
  if (row < 0) {
    // A name typed into the empty list waits for "Добавить".
    if (!m_zoneName->isModified()) m_zoneName->clear();
    return;
  }
  // Shows the current row's stored zone name and marks the box unmodified; the checks above rely
  // on that flag to tell typed text from shown text.
  m_zoneName->setText(model()->value(row, QStringLiteral("zonename")).toString());
  m_zoneName->setModified(false);
}

// Each keystroke is written into the current row's zonename. With no current row, the text only
// waits in the box for add().
void TCardConsumersTab::zoneNameEdited(const QString& text) {
  const int row = grid()->currentRowIndex();
  if (row < 0) return;
  if (!model()->setValue(row, QStringLiteral("zonename"), text)) reportFailure(QStringLiteral("Не удалось изменить строку"));
}

// Runs after the model writes a row. Inserted rows are skipped because fillNewRow already created
// their zone.
TResult TCardConsumersTab::afterWrite(int row, bool inserted, const QVariantMap& before) {
  if (inserted) return {};
  TDBConnection& conn = *m_ctx->conn;
  const int objectId = model()->value(row, QStringLiteral("id_obj")).toInt();
  const QVariant oldZone = before.value(QStringLiteral("zone_num"));
  const QVariant newZone = model()->value(row, QStringLiteral("zone_num"));
  const QString name = model()->value(row, QStringLiteral("zonename")).toString();
  // A change between two non-null zone numbers moves the zone in the database under the current
  // name. A name change alone renames the zone under its number. Example: zone 2 edited to 5 with
  // a new name renumbers 2 to 5 with that name and skips RenameZone.
  if (!oldZone.isNull() && !newZone.isNull() && oldZone.toInt() != newZone.toInt()) {
    TRenumberOutcome done;
    if (TResult r = RenumberConsumerZone(conn, objectId, oldZone.toInt(), newZone.toInt(), name, &done); !r) return r;
    // Told after the grid has settled: the caller still holds the row.
    QMetaObject::invokeMethod(this, [this, done] {
      // zonesChanged fires only when the renumbering reused an existing zone; the outcome message
      // is shown in every case.
      if (done.reusedExisting && zonesChanged) zonesChanged();
      m_ctx->show(QMessageBox::Information, done.message);
    }, Qt::QueuedConnection);
    return {};
  }
  if (name != before.value(QStringLiteral("zonename")).toString() && !newZone.isNull())
    return RenameZone(conn, objectId, newZone.toInt(), name);
  return {};
}

bool TCardConsumersTab::add(bool ask) {
  if (ask && !m_ctx->confirm(QStringLiteral("Добавить запись?"))) return false;
  // While a consumer is selected the box is that consumer's zone name; a name typed into the
  // empty list is the first consumer's.
  m_newZoneName = grid()->currentRowIndex() < 0 ? m_zoneName->text() : QString();
  // The zone and its consumer are stored together or not at all.
  TDBTransaction together(*m_ctx->conn);
  // A transaction that cannot start stops the add before anything is written.
  if (!together.started()) {
    reportFailure(m_ctx->conn->lastError());
    return false;
  }
  // The question has already been asked, so the base add runs without asking. If it fails, add()
  // returns false without committing.
  if (!TCardChildTab::add(false)) return false;
  // A failed commit reloads the grid so it no longer shows a row that was not stored.
  if (!together.commit()) {
    reportFailure(m_ctx->conn->lastError());
    refresh();
    return false;
  }
  showZoneName();
  return true;
}

bool TCardConsumersTab::remove(bool ask) {
  const int row = grid()->currentRowIndex();
  // Posting first stores any pending edit, so the zone_num read next is the stored value. No
  // current row, or a refused post, ends the removal before the question.
  if (row < 0 || !post()) return false;
  if (ask && !m_ctx->confirm(QStringLiteral("Удалить запись?"))) return false;
  const QVariant zone = model()->value(row, QStringLiteral("zone_num"));
  TDBTransaction together(*m_ctx->conn);
  if (!together.started()) {
    reportFailure(m_ctx->conn->lastError());
    return false;
  }
  // The zone goes before the consumer row, in the same transaction. A consumer without a zone
  // number only loses its row.
  if (!zone.isNull()) {
    if (const TResult r = RemoveZone(*m_ctx->conn, objectId(), zone.toInt()); !r) {
      reportFailure(r.text());
      return false;
    }
  }
  if (!TCardChildTab::remove(false)) return false;
  if (!together.commit()) {
    reportFailure(m_ctx->conn->lastError());
    refresh();
    return false;
  }
  // Only a committed removal calls zonesChanged and refreshes the zone-name box.
  if (zonesChanged) zonesChanged();
  showZoneName();
  return true;
}
