/*
 * Lets the user edit the dovuz_code column of the mes table, which gives each message id from 1 to
 * 9999 a code of the Стрелец-Мониторинг system. list loads the rows; endEdit normalises an edited
 * code and marks the item as changed; save writes only the marked rows. m_filling is raised around
 * every change the code itself makes to items, so the itemChanged handler reacts only to the
 * user's edits. Hiding the dialog reloads m_map from the database, so saved codes take effect
 * there.
 */
#include "xqm6/dovuzui/dovuztablesetupform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "shared/dovuz/acidtodovuztable.h"

namespace {
// This item data role on column 0 records whether the row's code was edited since the last load or
// save.
constexpr int kChangedRole = Qt::UserRole + 1;
}

TDovuzTableSetupForm::TDovuzTableSetupForm(TDBConnection* conn, TACIDToDovuzTable* map, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_map(map) {
  setObjectName(QStringLiteral("TDovuzTableSetupForm"));
  setWindowTitle(QStringLiteral("Таблица конвертации сигналов Ademco в коды системы Стрелец-Мониторинг"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(720, 600);
  message = [this](QMessageBox::Icon icon, const QString& t) { QMessageBox(icon, windowTitle(), t, QMessageBox::Ok, this).exec(); };
  ask = [this](const QString& q) {
    return QMessageBox::question(this, windowTitle(), q, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("list"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setHeaderLabels({QStringLiteral("Стрелец-мониторинг"), QStringLiteral("Ademco"), QStringLiteral("Событие")});
  // Edit triggers are off; the editor is opened only by the handlers below through editItem, which
  // works because each item is flagged editable.
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->header()->resizeSection(0, 140);
  m_list->header()->resizeSection(1, 70);
  auto* reset = new QPushButton(QStringLiteral("Восстановить значения по-умолчанию"), this);
  reset->setObjectName(QStringLiteral("resetDefaults"));
  auto* saveBtn = new QPushButton(QStringLiteral("Сохранить"), this);
  saveBtn->setObjectName(QStringLiteral("btnSave"));
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* b = new QHBoxLayout;
  b->addWidget(reset);
  b->addStretch();
  b->addWidget(saveBtn);
  b->addWidget(close);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_list, 1);
  l->addLayout(b);

  // Choosing a row opens its code for editing in place.
  auto edit = [this](QTreeWidgetItem* item) {
    if (item) m_list->editItem(item, 0);
  };
  connect(m_list, &QTreeWidget::currentItemChanged, this, [edit](QTreeWidgetItem* cur, QTreeWidgetItem*) { edit(cur); });
  connect(m_list, &QTreeWidget::itemClicked, this, [edit](QTreeWidgetItem* it, int) { edit(it); });
  // itemChanged also fires for data and icons set by the code; m_filling filters those out, and
  // only the code column is handled.
  connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int column) {
    if (!m_filling && column == 0) endEdit(it);
  });
  connect(reset, &QPushButton::clicked, this, [this] { restoreDefaults(); });
  connect(saveBtn, &QPushButton::clicked, this, [this] {
    // The dialog closes only when every marked row was written.
    if (save()) accept();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDovuzTableSetupForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  list();
}

void TDovuzTableSetupForm::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // The map is reloaded on every hide, saved or not; unsaved edits never reach it because they are
  // not in the table.
  if (m_map && m_conn) m_map->load(*m_conn);
}

void TDovuzTableSetupForm::list() {
  m_filling = true;
  m_list->clear();
  TIterator it;
  if (!m_conn->open(QStringLiteral("select id, mes, dovuz_code from mes where id > 0 and id <= 9999 order by id asc"), {}, &it))
    if (message) message(QMessageBox::Critical, m_conn->lastError());
  QList<QTreeWidgetItem*> items;
  while (it.next()) {
    // The columns are code, message id and text; save and rowOf key on the id in column 1.
    auto* item = new QTreeWidgetItem({QString::number(it.getInt(2, -1)), QString::number(it.getInt(0)), it.getString(1)});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    items << item;
  }
  m_list->addTopLevelItems(items);
  // Reloading drops every mark, so unsaved edits are lost.
  m_filling = false;
}

int TDovuzTableSetupForm::rowOf(int messageCode) const {
  for (int r = 0; r < m_list->topLevelItemCount(); ++r)
    if (m_list->topLevelItem(r)->text(1).toInt() == messageCode) return r;
  return -1;
}

bool TDovuzTableSetupForm::changed(int row) const {
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  return item && item->data(0, kChangedRole).toBool();
}

void TDovuzTableSetupForm::setChanged(QTreeWidgetItem* item, bool on) {
  // setData and setIcon both emit itemChanged for column 0, which without m_filling would call
  // endEdit again and re-mark the row.
  m_filling = true;
  item->setData(0, kChangedRole, on);
  item->setIcon(0, on ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
  m_filling = false;
}

void TDovuzTableSetupForm::setCodeText(int row, const QString& text) {
  if (QTreeWidgetItem* item = m_list->topLevelItem(row)) item->setText(0, text);
}

void TDovuzTableSetupForm::endEdit(QTreeWidgetItem* item) {
  bool isNumber = false;
  // toLongLong serves only as a number test; its value is discarded, and the stored code comes
  // from DovuzCodeFromText.
  item->text(0).trimmed().toLongLong(&isNumber);
  const int code = DovuzCodeFromText(item->text(0));
  // Rewriting the text emits itemChanged, which would re-enter endEdit; m_filling stops that.
  m_filling = true;
  item->setText(0, QString::number(code));
  m_filling = false;
  // Text that is no number shows -1 but leaves the row's mark as it was.
  if (isNumber) setChanged(item, true);
}

bool TDovuzTableSetupForm::save() {
  for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = m_list->topLevelItem(r);
    // Unmarked rows are skipped, so a save with no edits runs no statements.
    if (!item->data(0, kChangedRole).toBool()) continue;
    if (!m_conn->exec(QStringLiteral("update mes set dovuz_code = :code where id = :id"),
                      {{QStringLiteral("code"), DovuzCodeFromText(item->text(0))}, {QStringLiteral("id"), item->text(1).toInt()}})) {
      if (message) message(QMessageBox::Critical, m_conn->lastError());
      // Writing stops at the first failure: rows already written are unmarked and the rest keep
      // their marks, so a second save writes only those.
      return false;
    }
    setChanged(item, false);
  }
  return true;
}

bool TDovuzTableSetupForm::restoreDefaults() {
  // Without an ask hook the defaults are restored without confirmation.
  if (ask && !ask(QStringLiteral("Вы действительно хотите восстановить соответствие кодов по-умолчанию?"))) return false;
  if (const TResult r = RestoreDovuzDefaultCodes(*m_conn); !r) {
    if (message) message(QMessageBox::Critical, r.error());
    return false;
  }
  // The reload shows the restored codes and drops all marks, including unsaved edits.
  list();
  return true;
}
