/*
 * Builds the login dialog: a user history box, a password field, OK, cancel and settings buttons,
 * and a version label. The dialog does no logging in itself. prepare() fills the fields and the
 * connection values from the configuration. OK and cancel only emit signals for the owner to act
 * on. The settings button refreshes the connection values after the database dialog is accepted.
 */
#include "xqm6/app/passworddialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "xqm6/app/aboutbox.h"
#include "xqm6/app/dbsetdialog.h"
#include "xqm6/app/historybox.h"
#include "xqm6/app/secretstore.h"
#include "xqm6/app/session.h"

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
  cbUserLogin = HistoryBox(this, QStringLiteral("cbUserLogin"));
  cb_MySQLPassword = new QLineEdit(this);
  cb_MySQLPassword->setObjectName(QStringLiteral("cb_MySQLPassword"));
  cb_MySQLPassword->setEchoMode(QLineEdit::Password);
  auto* group = new QGroupBox(this);
  auto* f = new QFormLayout(group);
  f->addRow(QStringLiteral("Пользователь:"), cbUserLogin);
  f->addRow(QStringLiteral("Пароль:"), cb_MySQLPassword);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  // As the default button, OK is pressed by Enter anywhere in the dialog, so Enter also emits
  // loginRequested.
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
  // The owner handles loginRequested and reads server, port, name, user and pass together with the
  // two input fields.
  connect(ok, &QPushButton::clicked, this, &TForm_PasswordDlg::loginRequested);
  connect(cancel, &QPushButton::clicked, this, &TForm_PasswordDlg::reject);
  connect(settings, &QPushButton::clicked, this, &TForm_PasswordDlg::Button2Click);
  Timer1.setInterval(500);
  // Each time the timer is started it fires once after 500 ms: it hides the dialog only if the
  // session's main connection is up by then, and stops itself so it does not repeat.
  connect(&Timer1, &QTimer::timeout, this, [this] {
    if (isVisible() && Session().conn.isConnected()) hide();
    Timer1.stop();
  });
}

// Only prefills the password field; nothing else in the dialog changes.
void TForm_PasswordDlg::setDeveloperMode(const QString& password) { cb_MySQLPassword->setText(password); }

void TForm_PasswordDlg::prepare() {
  // The picture label is found by the object name given in the constructor, and the image path is
  // relative to the application directory.
  findChild<QLabel*>(QStringLiteral("Image1"))->setPixmap(QPixmap(Session().path(QStringLiteral("bmp0/password.png"))));
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  // The configuration read here also becomes the session's configuration, so later code sees the
  // same values the dialog shows.
  Session().config = c;
  // Clearing first keeps the history from doubling when prepare runs again; the last user name is
  // then made the current text.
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
  // The password comes from the keyring when one answers, otherwise from the configuration's own
  // value.
  pass = ReadDatabasePassword(c);
}

void TForm_PasswordDlg::Button2Click() {
  TformDBSet d(this);
  d.load();
  // A cancelled settings dialog leaves the current connection values untouched.
  if (d.exec() != QDialog::Accepted) return;
  // The file is read again so that values written by the settings dialog are used;
  // Session().config is not updated here.
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  takeConnection(c);
}

// Escape and the close button also come through reject; the dialog is already closed when
// cancelled is emitted.
void TForm_PasswordDlg::reject() {
  QDialog::reject();
  emit cancelled();
}
