/*
 * Offers a dialog that picks a source and a destination object card from the obj table and copies
 * the owners across through CopyObjectOwners. Both combo boxes hold the same list, captioned "id:
 * name" with the id as item data. copy() checks both choices, reports any failure through the
 * replaceable message callback, and accepts the dialog only on success.
 */
#include "xqm6/app/copyownersdialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

#include "shared/db/dbconnection.h"
#include "xqm6/objects/objectcopy.h"

TCopyOwnersDialog::TCopyOwnersDialog(TDBConnection* conn, QWidget* parent) : QDialog(parent), m_conn(conn) {
  setObjectName(QStringLiteral("form_copy_owners"));
  setWindowTitle(QStringLiteral("Копирование собственников из карточки в карточку"));
  m_source = new QComboBox(this);
  m_source->setObjectName(QStringLiteral("cbSource"));
  m_destination = new QComboBox(this);
  m_destination->setObjectName(QStringLiteral("cbDestination"));
  for (QComboBox* b : {m_source, m_destination}) b->setMinimumWidth(320);
  TIterator it;
  // Rows with id -1 and 9999 are left out. A failed query or an empty result leaves both lists
  // empty, so copy() can only report a missing choice.
  if (conn->open(QStringLiteral("select ID,OBJ from obj where (id != -1) and (id != 9999) order by id"), {}, &it) && it.next()) {
    do {
      const QString caption = QStringLiteral("%1: %2").arg(it.getInt(0)).arg(it.getString(1));
      m_source->addItem(caption, it.getInt(0));
      m_destination->addItem(caption, it.getInt(0));
    } while (it.next());
  }
  // Nothing is preselected, so the user must choose both cards.
  m_source->setCurrentIndex(-1);
  m_destination->setCurrentIndex(-1);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Карточка источник:"), m_source);
  form->addRow(QStringLiteral("Карточка приемник:"), m_destination);
  auto* go = new QPushButton(QStringLiteral("Копировать"), this);
  go->setObjectName(QStringLiteral("btnCopy"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(go);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(go, &QPushButton::clicked, this, &TCopyOwnersDialog::copy);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // message is a public member and can be replaced; by default it shows a critical message box.
  message = [this](const QString& t) { QMessageBox::critical(this, windowTitle(), t); };
}

bool TCopyOwnersDialog::copy() {
  if (m_source->currentIndex() < 0) {
    message(QStringLiteral("Ошибка! Нужно выбрать карточку для копирования!"));
    return false;
  }
  if (m_destination->currentIndex() < 0) {
    message(QStringLiteral("Ошибка! Нужно выбрать карточку приемник!"));
    return false;
  }
  // The ids come from item data, not from the caption text.
  if (const TResult r = CopyObjectOwners(*m_conn, m_source->currentData().toInt(), m_destination->currentData().toInt()); !r) {
    message(QStringLiteral("Ошибка при копировании собственников: ") + r.error());
    return false;
  }
  accept();
  return true;
}
