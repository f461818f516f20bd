/*
 * A labelled drop-down placed in the zones tab's side layout. fill reads the list of signs, each
 * item carrying its id as data. showCurrent selects the entry matching the current zone row's i1
 * value, and runs again when the grid model resets or the current row changes. Choosing an entry
 * writes its id into i1, posts the row and refreshes the zones tab.
 */
#include "xqm6/card/zonesignbox.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "xqm6/card/cardchildtab.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/substation/consumerzones.h"
#include "xqm6/widgets/defgrid.h"

TZoneSignBox::TZoneSignBox(const TCardContext* ctx, TCardChildTab* zones) : QWidget(zones), m_ctx(ctx), m_zones(zones) {
  m_combo = new QComboBox(this);
  m_combo->setObjectName(QStringLiteral("cbZoneSign"));
  m_combo->setMinimumWidth(150);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 8, 0, 0);
  l->addWidget(new QLabel(QStringLiteral("Признак зоны"), this));
  l->addWidget(m_combo);
  // It is inserted before the last item of the side layout, so whatever was last there stays last.
  zones->sideLayout()->insertWidget(zones->sideLayout()->count() - 1, this);
  // activated fires only on the operator's choice, not on setCurrentIndex in showCurrent, so
  // showing a zone's sign never writes it back.
  connect(m_combo, &QComboBox::activated, this, [this](int index) { choose(index); });
  connect(zones->grid()->model(), &QAbstractItemModel::modelReset, this, &TZoneSignBox::showCurrent);
  connect(zones->grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TZoneSignBox::showCurrent);
}

bool TZoneSignBox::fill() {
  QList<QPair<int, QString>> signs;
  if (const TResult r = ReadZoneSigns(*m_ctx->conn, &signs); !r) {
    m_ctx->show(QMessageBox::Critical, r.text());
    return false;
  }
  m_combo->clear();
  for (const auto& [id, name] : signs) m_combo->addItem(name, id);
  showCurrent();
  return true;
}

bool TZoneSignBox::choose(int index) {
  const int row = m_zones->grid()->currentRowIndex();
  // Nothing is stored with no current zone, no chosen entry, or a read-only card.
  if (row < 0 || index < 0 || m_ctx->readOnly) return false;
  if (!m_zones->model()->setValue(row, QStringLiteral("i1"), m_combo->itemData(index))) return false;
  // Posting and reading the zones again shows the stored sign.
  if (!m_zones->post()) return false;
  // Reading the zones again makes the model reset, which runs showCurrent.
  return m_zones->refresh();
}

void TZoneSignBox::showCurrent() {
  const int row = m_zones->grid()->currentRowIndex();
  const QVariant sign = row >= 0 ? m_zones->model()->value(row, QStringLiteral("i1")) : QVariant();
  // A null i1, or an id not in the list (findData gives -1), shows no selection.
  m_combo->setCurrentIndex(sign.isNull() ? -1 : m_combo->findData(sign.toInt()));
}
