/*
 * Implements the connection-settings dialog and the login dialog. TformDBSet fills its boxes from
 * Config.ini through ReadXqmConfig, and on "ОК" writes them back with the password through
 * WriteDatabasePassword. TForm_PasswordDlg.prepare loads the config into Session, fills the login
 * history and copies the connection fields into server, port, name, user and pass. "Настройки"
 * runs TformDBSet and, if accepted, re-reads the saved config into those fields. A timer hides the
 * login dialog once Session's connection is up.
 */
#include "xqm6/app/logindialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "xqm6/app/aboutbox.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/session.h"
#include "xqm6/app/secretstore.h"

namespace {
QComboBox* historyBox(QWidget* parent, const QString& name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  return c;
}
QStringList entries(const QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}
void setHistory(QComboBox* c, const QStringList& history, const QString& value) {
  c->clear();
  c->addItems(history);
  c->setCurrentText(value);
}
}  // namespace

TformDBSet::TformDBSet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("formDBSet"));
  setWindowTitle(QStringLiteral("Настройки подключеня"));
  cb_MySQLServer = historyBox(this, QStringLiteral("cb_MySQLServer"));
  cb_MySQLPort = new QSpinBox(this);
  cb_MySQLPort->setObjectName(QStringLiteral("cb_MySQLPort"));
  // Port is limited to 1–65535 and starts at 3306.
  cb_MySQLPort->setRange(1, 65535);
  cb_MySQLPort->setValue(3306);
  cb_MySQLName = historyBox(this, QStringLiteral("cb_MySQLName"));
  cb_MySQLUserName = historyBox(this, QStringLiteral("cb_MySQLUserName"));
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
  // The dialog closes only when saving succeeded; otherwise it stays open with the error reported.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (save()) accept();
  });
  auto* v = new QVBoxLayout(this);
  v->addLayout(f);
  v->addWidget(ok, 0, Qt::AlignRight);
}

void TformDBSet::load() {
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  setHistory(cb_MySQLServer, c.servers, c.server);
  // A missing, non-numeric or non-positive port becomes 3306.
  cb_MySQLPort->setValue(c.port.toInt() > 0 ? c.port.toInt() : 3306);
  setHistory(cb_MySQLName, c.names, c.name);
  setHistory(cb_MySQLUserName, c.userNamesMysql, c.userNameMysql);
  cb_MySQLPassword->setText(ReadDatabasePassword(c));
}

bool TformDBSet::save() {
  // Starts from the stored config so fields this dialog does not show keep their values.
  TXqmConfig c = ReadXqmConfig(Session().configPath());
  c.server = cb_MySQLServer->currentText();
  c.port = QString::number(cb_MySQLPort->value());
  c.name = cb_MySQLName->currentText();
  c.userNameMysql = cb_MySQLUserName->currentText();
  // Histories are the boxes' items as loaded; typed values are saved only as the current ones.
  c.servers = entries(cb_MySQLServer);
  c.names = entries(cb_MySQLName);
  c.userNamesMysql = entries(cb_MySQLUserName);
  QString error;
  // One call writes the whole config including the password, so a failure leaves nothing reported
  // as saved.
  if (!WriteDatabasePassword(Session().configPath(), c, cb_MySQLPassword->text(), &error)) {
    ReportError(error, this);
    return false;
  }
  return true;
}

TForm_PasswordDlg::TForm_PasswordDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_PasswordDlg"));
  setWindowTitle(QStringLiteral("Вход в систему"));
  auto* title = new QLabel(QStringLiteral("Авторизация"), this);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  title->setFont(big);
  auto* pic = new QLabel(this);
  pic->setObjectName(QStringLiteral("Image1"));
  cbUserLogin = historyBox(this, QStringLiteral("cbUserLogin"));
  cb_MySQLPassword = new QLineEdit(this);
  cb_MySQLPassword->setObjectName(QStringLiteral("cb_MySQLPassword"));
  cb_MySQLPassword->setEchoMode(QLineEdit::Password);
  auto* group = new QGroupBox(this);
  auto* f = new QFormLayout(group);
  f->addRow(QStringLiteral("Пользователь:"), cbUserLogin);
  f->addRow(QStringLiteral("Пароль:"), cb_MySQLPassword);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("Button1"));
  auto* settings = new QPushButton(QStringLiteral("Настройки"), this);
  settings->setObjectName(QStringLiteral("Button2"));
  lVersion = new QLabel(QStringLiteral("Версия ") + ConsoleVersion(), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(settings);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QHBoxLayout;
  top->addWidget(pic);
  top->addWidget(group, 1);
  auto* v = new QVBoxLayout(this);
  v->addWidget(title);
  v->addLayout(top);
  v->addLayout(buttons);
  v->addWidget(lVersion, 0, Qt::AlignRight);
  // OK only emits loginRequested; the dialog neither accepts nor closes itself.
  connect(ok, &QPushButton::clicked, this, &TForm_PasswordDlg::loginRequested);
  connect(cancel, &QPushButton::clicked, this, &TForm_PasswordDlg::reject);
  connect(settings, &QPushButton::clicked, this, &TForm_PasswordDlg::Button2Click);
  Timer1.setInterval(500);
  // Fires once after 500 ms; it hides the dialog if the session is connected by then, and stops
  // either way.
  connect(&Timer1, &QTimer::timeout, this, [this] {
    if (isVisible() && Session().conn.isConnected()) hide();
    Timer1.stop();
  });
}

void TForm_PasswordDlg::setDeveloperMode(const QString& password) { cb_MySQLPassword->setText(password); }

void TForm_PasswordDlg::prepare() {
  // findChild relies on the "Image1" label created in the constructor.
  findChild<QLabel*>(QStringLiteral("Image1"))->setPixmap(QPixmap(Session().path(QStringLiteral("bmp0/password.png"))));
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  // Replaces the session's whole config with the one just read.
  Session().config = c;
  cbUserLogin->clear();
  cbUserLogin->addItems(c.xqmUserNames);
  cbUserLogin->setCurrentText(c.xqmUserName);
  takeConnection(c);
}

void TForm_PasswordDlg::takeConnection(const TXqmConfig& c) {
  server = c.server;
  port = c.port;
  name = c.name;
  user = c.userNameMysql;
  // The password comes from ReadDatabasePassword, not from the typed login password.
  pass = ReadDatabasePassword(c);
}

void TForm_PasswordDlg::Button2Click() {
  TformDBSet d(this);
  d.load();
  if (d.exec() != QDialog::Accepted) return;
  // Re-reads the file so the fields take what was actually stored, not the dialog's widgets.
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  takeConnection(c);
}

void TForm_PasswordDlg::reject() {
  // cancelled is emitted after the dialog has already closed.
  QDialog::reject();
  emit cancelled();
}
