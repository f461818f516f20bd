#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>

#include "xqm6/app/dbsetdialog.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/mainwindow.h"
#include "xqm6/app/passworddialog.h"
#include "xqm6/app/session.h"
#include "xqm6/core/socmode.h"
#include "xqm6/core/xqmconfig.h"

namespace {

// Exceptions thrown in event handlers reach the error window instead of ending the program.
class TXqmApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    return NotifyGuard([&] { return QApplication::notify(receiver, e); });
  }
};

// The developer's password comes from a setting (Global DevPassword), not from the code.
QString developerPassword() { return ReadXqmConfig(Session().configPath()).devPassword; }

}  // namespace

int main(int argc, char** argv) {
  TXqmApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("ZUND-XQM"));
  QApplication::setApplicationName(QStringLiteral("xqm6"));
  QApplication::setApplicationVersion(QStringLiteral(XQM6_VERSION));
  QApplication::setApplicationDisplayName(QStringLiteral("xqm6"));
  QApplication::setQuitOnLastWindowClosed(false);

  TXqmSession& s = Session();
  s.appDir = qEnvironmentVariableIsSet("XQM6_HOME") ? qEnvironmentVariable("XQM6_HOME") : QApplication::applicationDirPath();
  s.config = ReadXqmConfig(s.configPath());
  SetSocMode(s.config.socMode);

  // One console per user session: a lock file in the runtime folder (a dead owner's lock is taken over).
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  QLockFile instance(runtime + QStringLiteral("/ZUND.XQM6.INSTANCE.lock"));
  instance.setStaleLockTime(0);
  const bool onlyInstance = instance.tryLock(10);

  Tform_main mainWindow;
  TForm_PasswordDlg loginDlg;
  mainWindow.setLoginDialog(&loginDlg);
  if (QFileInfo::exists(s.path(QStringLiteral("dev.txt")))) {
    s.developerMode = true;
    loginDlg.setDeveloperMode(developerPassword());
  }
  if (!onlyInstance) {
    QMessageBox::critical(nullptr, QStringLiteral("xqm6"), QStringLiteral("Программа уже запущена!"));
    return 0;
  }
  QObject::connect(&loginDlg, &TForm_PasswordDlg::cancelled, &app, [&] {
    if (!mainWindow.isVisible()) QApplication::quit();
  });
  QObject::connect(&loginDlg, &TForm_PasswordDlg::loginRequested, &mainWindow, [&] { mainWindow.login(); });
  loginDlg.prepare();
  loginDlg.show();
  const int rc = app.exec();
  return rc;
}
