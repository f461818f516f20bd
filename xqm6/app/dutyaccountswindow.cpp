/*
 * Provides the duty-account dialog (name plus password typed twice) and the window that lists the
 * database server's accounts with their hosts. Add, change and delete go through the runDialog,
 * message and ask function members, which the constructor sets to modal boxes and which can be
 * replaced. Each action calls the serveraccounts function and shows any error behind a fixed
 * prefix. It then reloads the list whether or not the action succeeded, so the table reflects the
 * server. Window geometry is restored on construction and saved on close under the window title.
 */
#include "xqm6/app/dutyaccountswindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "xqm6/app/windowstate.h"
#include "xqm6/users/serveraccounts.h"

namespace {
// The "\n\r" pairs separate the fixed text from the server error appended after it.
const char* const kChangeFailed = "Ошибка изменения дежурного,\n\rизменять список дежурных может только root\n\r\n\r";
const char* const kDropFailed = "Ошибка удаления пользователя,\n\rудалять дежурных может только root!\n\r\n\r";
}  // namespace

TfrmUserInformation::TfrmUserInformation(const QString& name, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmUserInformation"));
  setWindowTitle(QStringLiteral("Информация о дежурном"));
  auto* group = new QGroupBox(QStringLiteral("Обязательная информация"), this);
  edtUser = new QLineEdit(name, group);
  edtUser->setObjectName(QStringLiteral("edtUser"));
  // A given name cannot be edited (password change); an empty name means a new account.
  edtUser->setReadOnly(!name.isEmpty());
  edtPassword = new QLineEdit(group);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  edtRepeat = new QLineEdit(group);
  edtRepeat->setObjectName(QStringLiteral("edtRepeat"));
  for (QLineEdit* e : {edtPassword, edtRepeat}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(31);
  }
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Имя"), edtUser);
  form->addRow(QStringLiteral("Пароль"), edtPassword);
  form->addRow(QStringLiteral("Повтор пароля"), edtRepeat);
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(cancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(group);
  l->addLayout(buttons);
  for (QLineEdit* e : {edtUser, edtPassword, edtRepeat}) connect(e, &QLineEdit::textChanged, this, &TfrmUserInformation::updateOk);
  // Accepts only while updateOk allows, so the name is set and both passwords match.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    if (btnOk->isEnabled()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Sets the initial button state before any text has changed.
  updateOk();
}

void TfrmUserInformation::updateOk() {
  btnOk->setEnabled(!edtUser->text().isEmpty() && edtPassword->text() == edtRepeat->text());
}

void TfrmUserInformation::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  (edtUser->text().isEmpty() ? edtUser : edtPassword)->setFocus();
}

Tform_interbase::Tform_interbase(TDBConnection* conn, QWidget* parent) : QMainWindow(parent), m_conn(conn) {
  setObjectName(QStringLiteral("form_interbase"));
  setWindowTitle(QStringLiteral("Оперативные дежурные"));
  auto* central = new QWidget(this);
  m_list = new QTableWidget(0, 2, central);
  m_list->setObjectName(QStringLiteral("lvUsers"));
  m_list->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Host")});
  m_list->horizontalHeader()->setStretchLastSection(true);
  m_list->setColumnWidth(0, 220);
  m_list->verticalHeader()->hide();
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* add = new QPushButton(QStringLiteral("Добавить"), central);
  add->setObjectName(QStringLiteral("btnAdd"));
  auto* change = new QPushButton(QStringLiteral("Изменить"), central);
  change->setObjectName(QStringLiteral("btnChange"));
  auto* drop = new QPushButton(QStringLiteral("Удалить"), central);
  drop->setObjectName(QStringLiteral("btnDelete"));
  auto* close = new QPushButton(QStringLiteral("Закрыть"), central);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {add, change, drop}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* l = new QHBoxLayout(central);
  l->addWidget(m_list, 1);
  l->addLayout(buttons);
  setCentralWidget(central);
  connect(add, &QPushButton::clicked, this, &Tform_interbase::addAccount);
  connect(change, &QPushButton::clicked, this, &Tform_interbase::changeAccount);
  connect(m_list, &QTableWidget::cellDoubleClicked, this, &Tform_interbase::changeAccount);
  connect(drop, &QPushButton::clicked, this, &Tform_interbase::deleteAccount);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // Default behaviour: modal dialog, critical box for errors, and a Yes/No question.
  runDialog = [](TfrmUserInformation& d) { return d.exec() == QDialog::Accepted; };
  message = [this](const QString& t) { QMessageBox::critical(this, windowTitle(), t); };
  ask = [this](const QString& q) {
    return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  resize(460, 360);
  // Geometry is keyed by window title; closeEvent saves it under the same key.
  RestoreWindowState(this, windowTitle());
}

Tform_interbase::~Tform_interbase() = default;

void Tform_interbase::closeEvent(QCloseEvent* e) {
  SaveWindowState(this, windowTitle());
  e->accept();
}

bool Tform_interbase::reload() {
  QList<TServerAccount> accounts;
  // On a listing failure the table keeps its previous rows.
  if (const TResult r = ListServerAccounts(*m_conn, &accounts); !r) {
    message(r.error());
    return false;
  }
  m_list->setRowCount(accounts.size());
  for (int i = 0; i < accounts.size(); ++i) {
    m_list->setItem(i, 0, new QTableWidgetItem(accounts[i].user));
    m_list->setItem(i, 1, new QTableWidgetItem(accounts[i].host));
  }
  // Selects the first row only when nothing is current, so reloading keeps the user's selection.
  if (!accounts.isEmpty() && m_list->currentRow() < 0) m_list->setCurrentCell(0, 0);
  return true;
}

bool Tform_interbase::addAccount() {
  TfrmUserInformation dlg(QString(), this);
  // Checks the button state again because a replaced runDialog may report acceptance with invalid
  // fields.
  if (!runDialog(dlg) || !dlg.btnOk->isEnabled()) return false;
  const TResult r = CreateServerAccount(*m_conn, dlg.edtUser->text(), dlg.edtPassword->text());
  if (!r) message(QString::fromUtf8(kChangeFailed) + r.error());
  reload();
  return r.ok();
}

bool Tform_interbase::changeAccount() {
  const int row = m_list->currentRow();
  if (row < 0) return false;
  // User and host together identify the account, since the same name can appear on several hosts.
  const TServerAccount account{m_list->item(row, 0)->text(), m_list->item(row, 1)->text()};
  TfrmUserInformation dlg(account.user, this);
  if (!runDialog(dlg) || !dlg.btnOk->isEnabled()) return false;
  // Only the password is taken from the dialog; the name field is read-only for an existing
  // account.
  const TResult r = ChangeServerAccountPassword(*m_conn, account, dlg.edtPassword->text());
  if (!r) message(QString::fromUtf8(kChangeFailed) + r.error());
  reload();
  return r.ok();
}

bool Tform_interbase::deleteAccount() {
  const int row = m_list->currentRow();
  if (row < 0) return false;
  const TServerAccount account{m_list->item(row, 0)->text(), m_list->item(row, 1)->text()};
  // Protected accounts are refused before the confirmation question is asked.
  if (IsProtectedServerAccount(account.user)) {
    message(QString::fromUtf8(kRootNotDroppable));
    return false;
  }
  if (!ask(QStringLiteral("Вы уверены, что хотите удалить пользователя?"))) return false;
  const TResult r = DropServerAccount(*m_conn, account);
  if (!r) message(QString::fromUtf8(kDropFailed) + r.error());
  reload();
  return r.ok();
}
