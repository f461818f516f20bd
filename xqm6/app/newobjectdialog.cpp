/*
 * Builds the dialog that asks for a new object's number. The constructor pre-fills the edit from
 * ProposeObjectNumber, and "ОК" goes through tryAccept, which accepts only when
 * CheckNewObjectNumber returns an empty problem text.
 */
#include "xqm6/app/newobjectdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "xqm6/objects/objectnumber.h"

TNewObjectDialog::TNewObjectDialog(TDBConnection* conn, QWidget* parent) : QDialog(parent), m_conn(conn) {
  setObjectName(QStringLiteral("form_new_object"));
  setWindowTitle(QStringLiteral("Добавление нового объекта"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Введите уникальный номер для идентификации объекта, данный \n"
                                         "номер должен соответствовать Account коду, прошитому в охранной \n"
                                         "панели на объекте:"),
                          this));
  m_number = new QLineEdit(this);
  m_number->setObjectName(QStringLiteral("edNumber"));
  QString proposed;
  // When ProposeObjectNumber finds nothing, the edit stays empty. Selecting the text lets the
  // operator's first keystroke replace the proposal.
  if (ProposeObjectNumber(*conn, &proposed)) m_number->setText(proposed);
  m_number->selectAll();
  l->addWidget(m_number);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  l->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TNewObjectDialog::tryAccept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The default is a warning box titled like the dialog. The member is public, so it can be
  // swapped after construction.
  message = [this](const QString& t) { QMessageBox::warning(this, windowTitle(), t); };
}

bool TNewObjectDialog::tryAccept() {
  int id = 0;
  // An empty problem string means the text passed and id holds the parsed number. Otherwise the
  // dialog stays open with the text reselected, and m_id keeps its old value.
  const QString problem = CheckNewObjectNumber(*m_conn, m_number->text(), &id);
  if (!problem.isEmpty()) {
    message(problem);
    m_number->setFocus();
    m_number->selectAll();
    return false;
  }
  m_id = id;
  accept();
  return true;
}
