/*
 * Helpers that build the alarm tabs' grids and buttons alike and keep an integer id in each
 * drop-down entry's data, so the tabs read and choose entries by id, not by position.
 */
#include "xqm6/feedui/alarmwidgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include "xqm6/widgets/celldelegate.h"

QTableView* MakeAlarmGrid(QWidget* parent, const char* name) {
  auto* g = new QTableView(parent);
  g->setObjectName(QLatin1String(name));
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->setDefaultSectionSize(22);
  g->verticalHeader()->hide();
  g->setItemDelegate(new TCellDelegate(false, g));
  return g;
}

QPushButton* MakeAlarmButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

// An empty box (index -1) gives 0, as does an entry whose data is not a number.
int ComboId(const QComboBox* box) { return box->currentIndex() >= 0 ? box->currentData().toInt() : 0; }

void SelectComboId(QComboBox* box, int id) {
  const int i = box->findData(id);
  // An unknown id falls back to the first entry; for example, id 7 in a box with ids -1, 3 and 5
  // chooses the entry with -1.
  box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

void FillPickCombo(QComboBox* box, const QList<TPickItem>& items, const QString& first) {
  // Signals are blocked so handlers on index changes do not run for every entry added or for the
  // clearing.
  box->blockSignals(true);
  box->clear();
  if (!first.isEmpty()) box->addItem(first, -1);
  for (const TPickItem& i : items) box->addItem(i.text, i.id);
  box->setCurrentIndex(box->count() > 0 ? 0 : -1);
  box->blockSignals(false);
}
