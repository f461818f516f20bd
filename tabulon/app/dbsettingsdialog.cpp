/*
 * Edits the connection settings of the second database: host, database name and login in editable
 * drop-downs filled from lists kept in the config, plus port and password fields. The constructor
 * fills the fields from the stored second-database parameters, and params() reads them back with
 * trimming and a port fallback. store() writes those parameters to the config and adds each new
 * value to the front of its list, so the drop-downs offer it next time.
 */
#include "tabulon/app/dbsettingsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>

#include "tabulon/core/tabulonconfig.h"

namespace {
// addItems on an editable box selects the first item, so setEditText comes after it to show the
// stored value even when that value is not among the items.
QComboBox* editableBox(QWidget* parent, const QString& name, const QStringList& items, const QString& value) {
  auto* b = new QComboBox(parent);
  b->setObjectName(name);
  b->setEditable(true);
  b->addItems(items);
  b->setEditText(value);
  return b;
}
// An empty value, or one already in the list, leaves the list as it is. For example, {"a","b"}
// with "c" gives {"c","a","b"}, but with "a" it stays {"a","b"}: an existing entry is not moved to
// the front.
QStringList joined(QStringList list, const QString& value) {
  if (!value.isEmpty() && !list.contains(value)) list.prepend(value);
  return list;
}
}  // namespace

TDBSettingsDialog::TDBSettingsDialog(TTabulonConfig& config, QWidget* parent) : QDialog(parent), m_config(config) {
  setObjectName(QStringLiteral("TformDBSettings"));
  setWindowTitle(QStringLiteral("Настройки"));
  const TDBParams p = config.secondDatabase();
  m_server = editableBox(this, QStringLiteral("cbServer"), config.list(QStringLiteral("Server")), p.host);
  m_port = new QLineEdit(QString::number(p.port), this);
  m_port->setObjectName(QStringLiteral("edPort"));
  m_port->setValidator(new QIntValidator(1, 65535, m_port));
  m_database = editableBox(this, QStringLiteral("cbPath"), config.list(QStringLiteral("Path")), p.database);
  m_login = editableBox(this, QStringLiteral("cbLogin"), config.list(QStringLiteral("Login")), p.user);
  m_password = new QLineEdit(p.password, this);
  m_password->setObjectName(QStringLiteral("edPassword"));
  m_password->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Сервер:"), m_server);
  form->addRow(QStringLiteral("Порт:"), m_port);
  form->addRow(QStringLiteral("Имя базы:"), m_database);
  form->addRow(QStringLiteral("Пользователь:"), m_login);
  form->addRow(QStringLiteral("Пароль:"), m_password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TDBParams TDBSettingsDialog::params() const {
  TDBParams p;
  p.host = m_server->currentText().trimmed();
  const int port = m_port->text().toInt();
  // A port that is not a number, or is out of range, becomes 3306. For example, an empty field
  // gives toInt 0, so the result is 3306.
  p.port = port > 0 && port < 65536 ? port : 3306;
  p.database = m_database->currentText().trimmed();
  p.user = m_login->currentText().trimmed();
  p.password = m_password->text();
  return p;
}

void TDBSettingsDialog::store() {
  // The lists are read back from the config each time, so the values chosen across runs add up in
  // them.
  const TDBParams p = params();
  m_config.setSecondDatabase(p);
  m_config.setList(QStringLiteral("Server"), joined(m_config.list(QStringLiteral("Server")), p.host));
  m_config.setList(QStringLiteral("Path"), joined(m_config.list(QStringLiteral("Path")), p.database));
  m_config.setList(QStringLiteral("Login"), joined(m_config.list(QStringLiteral("Login")), p.user));
}
