// Gathex, the event-receiving server: a desktop program with a tray icon, or a headless server
// (switch --headless, or automatically when there is no display).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSessionManager>
#include <cstdio>
#include <memory>

#include "gathex/app/application.h"
#include "gathex/app/mainwindow.h"
#include "gathex/app/signalwatcher.h"
#include "gathex/app/workers.h"
#include "gathex/core/mainerrors.h"
#include "gathex/core/serverspine.h"
#include "gathex/core/serverstate.h"
#include "shared/cli/commandline.h"
#include "shared/ini/inifile.h"
#include "shared/log/localzone.h"
#include "shared/log/logger.h"

namespace {

// Headless: errors go to the standard error stream and the main log.
class THeadlessUi : public TServerUi {
 public:
  // Set only after the spine is built, since the spine takes this object at construction; until
  // then errors reach the error stream alone.
  TServerSpine* spine = nullptr;
  void ShowError(const QString& text) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (spine) spine->Log().WriteLine(text);
  }
  // The main start and stop lines also reach the journal.
  void Started(const QString& title, const QString& text) override { say(title + QStringLiteral(": ") + text); }
  void ShutdownBegins() override { say(QStringLiteral("Gathex: BEGIN: завершение работы")); }
  // Written as UTF-8 and flushed at once, unlike ShowError, which uses the local 8-bit encoding.
  static void say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
  }
};

// Qt's own messages go to the main log of the run (to the standard error stream before it exists).
TServerSpine* g_spine = nullptr;
void qtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (g_spine && !RunLogDir().isEmpty()) {
    g_spine->Log().WriteLine(QStringLiteral("Qt: ") + text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
  // A fatal message still ends the process, after it has been recorded.
  if (type == QtFatalMsg) std::abort();
}

bool wantsHeadless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--headless") return true;
  // Without the switch, headless is chosen only when DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
  // are all empty; setting any one of them keeps the windowed mode.
  return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
         qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

TCliSpec commandLine() {
  TCliSpec spec;
  spec.program = QStringLiteral("gathex");
  spec.version = QStringLiteral(GX_VERSION);
  spec.summary = QStringLiteral("Event-receiving server of the monitoring station: a tray program, or headless.");
  spec.options = {
      {QStringLiteral("--headless"), {}, QStringLiteral("no windows (also when there is no display)")},
      {QStringLiteral("--ini"), QStringLiteral("FILE"),
       QStringLiteral("settings file (default: Server.ini beside the program, or GX_SERVER_INI)")},
      {QStringLiteral("-iV"), {}, QStringLiteral("treat every Vistrel-5 terminal as supporting the newer features")}};
  // Qt's own window options are appended to the listed options.
  for (const TCliOption& o : QtWindowOptions()) spec.options.push_back(o);
  spec.exitCodes = QStringLiteral(
      "  0   stopped in order, or another instance already runs\n"
      "  1   start-up failed (see the main log)\n"
      "  2   bad command line\n"
      "  78  settings file unreadable or malformed (path and line on the error stream)\n");
  return spec;
}

// --ini <file> (or GX_SERVER_INI): where Server.ini is, when not beside the program.
QString iniPathOf(const TCliResult& cli) {
  const QStringList given = cli.values(QStringLiteral("--ini"));
  // The last --ini given wins, and a relative path is made absolute against the current directory;
  // an empty result makes run fall back to Server.ini in the program's folder.
  if (!given.isEmpty()) return QFileInfo(given.last()).absoluteFilePath();
  const QString env = qEnvironmentVariable("GX_SERVER_INI");
  return env.isEmpty() ? QString() : QFileInfo(env).absoluteFilePath();
}

int run(QCoreApplication& app, bool headless, const TCliResult& cli) {
  TServerSpine::Options options;
  options.exeDir = QCoreApplication::applicationDirPath();
  options.arguments = app.arguments();
  options.iniPath = iniPathOf(cli);
  options.headless = headless;
  if (options.iniPath.isEmpty()) options.iniPath = QDir(options.exeDir).filePath(QStringLiteral("Server.ini"));
  QString settingsError;
  // The settings file is checked before any worker is registered or window built. A malformed file
  // therefore ends the run with kExitSettings and its message on the error stream.
  if (!CheckSettingsFile(options.iniPath, &settingsError)) {
    std::fprintf(stderr, "gathex: %s\n", settingsError.toUtf8().constData());
    return kExitSettings;
  }

  RegisterAllWorkers();

  THeadlessUi headlessUi;
  std::unique_ptr<TServerSpine> spine;
  std::unique_ptr<TMainWindow> window;
  if (headless) {
    spine = std::make_unique<TServerSpine>(headlessUi);
    headlessUi.spine = spine.get();
  } else {
    // The window is the spine's user interface; it exists before start-up begins.
    struct Forward : TServerUi {
      // Forward breaks the cycle between spine and window: the spine needs its UI at construction
      // and the window needs the spine, so target is set only once the window exists.
      TServerUi* target = nullptr;
      void ShowError(const QString& t) override { target->ShowError(t); }
      void SetupLoaded(TSetupSettings& s) override { target->SetupLoaded(s); }
      void CreateStationPanels() override { target->CreateStationPanels(); }
      void AddStationNode(int k, const QString& c, bool r) override { target->AddStationNode(k, c, r); }
      void RemoveNodes(bool m) override { target->RemoveNodes(m); }
      void AddForwarderNode(qint64 n, const QString& s, const QString& c, bool e) override {
        target->AddForwarderNode(n, s, c, e);
      }
      void TreeComplete() override { target->TreeComplete(); }
      void Started(const QString& t, const QString& x) override { target->Started(t, x); }
      void ShutdownBegins() override { target->ShutdownBegins(); }
      void SavePanels() override { target->SavePanels(); }
      void ClosingConnections(int c, int m) override { target->ClosingConnections(c, m); }
      void ShutdownTray() override { target->ShutdownTray(); }
    };
    // Being static, the forwarder outlives run, the spine and the window.
    static Forward forward;
    spine = std::make_unique<TServerSpine>(forward);
    window = std::make_unique<TMainWindow>(*spine, options.iniPath);
    forward.target = window.get();
  }

  // On a signal the window's Terminate does the shutdown and quit; headless, the spine is shut
  // down and the event loop is told to quit here.
  TSignalWatcher signalWatcher([&](int) {
    if (window)
      window->Terminate();
    else {
      spine->Shutdown();
      QCoreApplication::quit();
    }
  });

  if (!headless) {
    auto* gui = static_cast<QGuiApplication*>(&app);
    // Hiding the window into the tray must not end the event loop.
    gui->setQuitOnLastWindowClosed(false);
    // The end of the desktop session: refused when refuse_shutdown was ticked at start-up.
    QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [&](QSessionManager& manager) {
      // Cancelling is only allowed while the session permits interaction; release is called in
      // both cases.
      if (spine->Setup().refuseShutdown) {
        if (manager.allowsInteraction()) manager.cancel();
        manager.release();
        return;
      }
      window->Terminate();
    });
  }

  g_spine = spine.get();
  qInstallMessageHandler(qtMessages);
  // Declared after spine and window, this guard is destroyed first on every return, so the handler
  // is removed before the spine it logs into.
  struct RestoreMessages {
    ~RestoreMessages() {
      qInstallMessageHandler(nullptr);
      g_spine = nullptr;
    }
  } restoreMessages;
  TServerSpine::Result result;
  try {
    result = spine->Start(options);
  } catch (const std::exception& e) {
    WriteMainThreadError(QString::fromLocal8Bit(e.what()));
    spine->Shutdown();
    return kExitFailed;
  }
  // Another running instance counts as a normal end with code 0, as the help text lists.
  if (result == TServerSpine::Result::AlreadyRunning) return 0;
  if (result == TServerSpine::Result::Failed) return kExitFailed;

  const int code = app.exec();
  // After the loop ends the spine is shut down, the window is destroyed, and only then does
  // AfterClose run.
  spine->Shutdown();
  if (headless) THeadlessUi::say(QStringLiteral("Gathex: END: завершение работы"));
  window.reset();
  spine->AfterClose();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  TCliResult cli;
  // A non-negative code from HandleCommandLine ends the program at once, for example after a bad
  // option.
  if (const int code = HandleCommandLine(commandLine(), argc, argv, &cli); code >= 0) return code;
  PinLocalTimeZone();
  const bool headless = wantsHeadless(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Gathex"));
  QCoreApplication::setApplicationVersion(QStringLiteral(GX_VERSION));
  // The application type follows the mode: the windowed run needs a QApplication, which the
  // static_cast in run relies on.
  if (headless) {
    TGathexApplication<QCoreApplication> app(argc, argv);
    return run(app, true, cli);
  }
  TGathexApplication<QApplication> app(argc, argv);
  return run(app, false, cli);
}
