/*
 * Creates editable combo boxes that do not add typed text to their items, reads back their item
 * lists, and refills them from a stored history while showing a current value that need not be
 * among the items.
 */
#include "xqm6/app/historybox.h"

#include <QComboBox>

QComboBox* HistoryBox(QWidget* parent, const QString& name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  // NoInsert keeps the item list equal to the history that was loaded, whatever the user types.
  c->setInsertPolicy(QComboBox::NoInsert);
  return c;
}

QStringList HistoryEntries(const QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

void SetHistory(QComboBox* c, const QStringList& history, const QString& value) {
  c->clear();
  c->addItems(history);
  c->setCurrentText(value);
}
