/*
 * Starts the operator console and runs it until an explicit quit. The command line is handled
 * before any QApplication exists. Then the settings file is checked and read, and the soc mode is
 * applied. A lock file allows one console per user session. Finally the password dialog is wired
 * to the main window and the event loop starts. A dialog's login request calls the window's
 * login(), and a cancel ends the program only while the window is hidden.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>

#include "shared/cli/commandline.h"
#include "shared/ini/inifile.h"
#include "xqm6/app/dbsetdialog.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/mainwindow.h"
#include "xqm6/app/passworddialog.h"
#include "xqm6/app/qttranslations.h"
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

// Lists -iV followed by every Qt window option. The exit-code text is what the help output shows;
// kExitSettings is the code returned for a bad settings file.
TCliSpec commandLine() {
  TCliSpec spec;
  spec.program = QStringLiteral("xqm6");
  spec.version = QStringLiteral(XQM6_VERSION);
  spec.summary = QStringLiteral("Operator console of the monitoring station (its folder: XQM6_HOME, else beside the program).");
  spec.options = {{QStringLiteral("-iV"), {}, QStringLiteral("newer terminal features for every object")}};
  for (const TCliOption& o : QtWindowOptions()) spec.options.push_back(o);
  spec.exitCodes = QStringLiteral(
      "  0   closed\n"
      "  2   bad command line\n"
      "  78  Config.ini unreadable or malformed (path and line on the error stream)\n");
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-negative result ends the program at once with that code, for example after help or a bad
  // option. A negative result lets start-up go on.
  if (const int code = HandleCommandLine(commandLine(), argc, argv); code >= 0) return code;
  TXqmApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("ZUND-XQM"));
  QApplication::setApplicationName(QStringLiteral("xqm6"));
  QApplication::setApplicationVersion(QStringLiteral(XQM6_VERSION));
  QApplication::setApplicationDisplayName(QStringLiteral("xqm6"));
  // The program ends only through the explicit QApplication::quit calls: the login dialog's cancel
  // handler and the main window's closeEvent.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtTranslations(&app);

  TXqmSession& s = Session();
  // XQM6_HOME, when set, wins over the program's own folder. Every later path, Config.ini
  // included, is resolved against appDir.
  s.appDir = qEnvironmentVariableIsSet("XQM6_HOME") ? qEnvironmentVariable("XQM6_HOME") : QApplication::applicationDirPath();
  QString settingsError;
  // The error text goes to stderr in every case, so a start without a screen still reports the
  // path and line.
  if (!CheckSettingsFile(s.configPath(), &settingsError)) {
    std::fprintf(stderr, "xqm6: %s\n", settingsError.toUtf8().constData());
    // A box only where someone can see it (started from a menu there is no terminal).
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
      QMessageBox::critical(nullptr, QStringLiteral("xqm6"), settingsError);
    return kExitSettings;
  }
  // The settings are read only after the check has passed, so ReadXqmConfig never sees a file that
  // is known to be bad.
  s.config = ReadXqmConfig(s.configPath());
  SetSocMode(s.config.socMode);

  // One console per user session: a lock file in the runtime folder (a dead owner's lock is taken over).
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Some systems give no runtime location. The temporary folder then holds the lock.
  if (runtime.isEmpty()) runtime = QDir::tempPath();
  QLockFile instance(runtime + QStringLiteral("/ZUND.XQM6.INSTANCE.lock"));
  // A stale time of 0 switches off the age-based stale check. A lock whose owning process is gone
  // can still be taken over by tryLock.
  instance.setStaleLockTime(0);
  // Waits at most 10 ms. The lock stays held until main returns, because QLockFile unlocks in its
  // destructor.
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
  // Cancelling a login dialog that was shown again while the console is open leaves the program
  // running.
  QObject::connect(&loginDlg, &TForm_PasswordDlg::cancelled, &app, [&] {
    if (!mainWindow.isVisible()) QApplication::quit();
  });
  QObject::connect(&loginDlg, &TForm_PasswordDlg::loginRequested, &mainWindow, [&] { mainWindow.login(); });
  loginDlg.prepare();
  loginDlg.show();
  const int rc = app.exec();
  return rc;
}
