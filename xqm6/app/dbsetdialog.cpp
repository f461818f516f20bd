/*
 * Shows a connection settings dialog for the MySQL server, port, database name, user and password.
 * load() fills the history boxes and fields from the config file at Session().configPath(). OK
 * calls save(), which hands the config and password to WriteDatabasePassword and closes the dialog
 * only on success.
 */
#include "xqm6/app/dbsetdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "xqm6/app/errorreport.h"
#include "xqm6/app/historybox.h"
#include "xqm6/app/secretstore.h"
#include "xqm6/app/session.h"

TformDBSet::TformDBSet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("formDBSet"));
  setWindowTitle(QStringLiteral("Настройки подключеня"));
  cb_MySQLServer = HistoryBox(this, QStringLiteral("cb_MySQLServer"));
  cb_MySQLPort = new QSpinBox(this);
  cb_MySQLPort->setObjectName(QStringLiteral("cb_MySQLPort"));
  // Ports are limited to 1..65535, and 3306 is the starting value.
  cb_MySQLPort->setRange(1, 65535);
  cb_MySQLPort->setValue(3306);
  cb_MySQLName = HistoryBox(this, QStringLiteral("cb_MySQLName"));
  cb_MySQLUserName = HistoryBox(this, QStringLiteral("cb_MySQLUserName"));
  cb_MySQLPassword = new QLineEdit(this);
  cb_MySQLPassword->setObjectName(QStringLiteral("cb_MySQLPassword"));
  cb_MySQLPassword->setEchoMode(QLineEdit::Password);
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Сервер:"), cb_MySQLServer);
  f->addRow(QStringLiteral("Порт:"), cb_MySQLPort);
  f->addRow(QStringLiteral("Имя базы:"), cb_MySQLName);
  f->addRow(QStringLiteral("Пользователь:"), cb_MySQLUserName);
  f->addRow(QStringLiteral("Пароль:"), cb_MySQLPassword);
  auto* ok = new QPushButton(QStringLiteral("ОК"), this);
  ok->setObjectName(QStringLiteral("bOk"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (save()) accept();
  });
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  v->addWidget(ok, 0, Qt::AlignRight);
}

void TformDBSet::load() {
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  SetHistory(cb_MySQLServer, c.servers, c.server);
  // A port that is missing, not a number or not positive falls back to 3306.
  cb_MySQLPort->setValue(c.port.toInt() > 0 ? c.port.toInt() : 3306);
  SetHistory(cb_MySQLName, c.names, c.name);
  SetHistory(cb_MySQLUserName, c.userNamesMysql, c.userNameMysql);
  cb_MySQLPassword->setText(ReadDatabasePassword(c));
}

bool TformDBSet::save() {
  // The file is read again rather than kept from load(), so settings this dialog does not show
  // keep their current values.
  TXqmConfig c = ReadXqmConfig(Session().configPath());
  c.server = cb_MySQLServer->currentText();
  c.port = QString::number(cb_MySQLPort->value());
  c.name = cb_MySQLName->currentText();
  c.userNameMysql = cb_MySQLUserName->currentText();
  // Each history list is taken from its box as it now stands, alongside the current text chosen
  // above.
  c.servers = HistoryEntries(cb_MySQLServer);
  c.names = HistoryEntries(cb_MySQLName);
  c.userNamesMysql = HistoryEntries(cb_MySQLUserName);
  // A failure is shown through ReportError and keeps the dialog open.
  if (const TResult r = WriteDatabasePassword(Session().configPath(), c, cb_MySQLPassword->text()); !r) {
    ReportError(r.error(), this);
    return false;
  }
  return true;
}
