/*
 * Keeps the two process-wide terminal listeners behind one mutex and turns settings-panel values
 * into starting, restarting or stopping them. Each Apply function builds its server on first use
 * and stops it if it is running. It then starts the server again on every IPv4 interface, but only
 * when the panel's enable box is ticked. The Stop functions and the shutdown hooks only stop.
 * RegisterTerminalServerWorkers registers the two panels, a hook for the connection figures, a
 * hook for the autotest mark, and one start-up hook per listener; that start-up hook records the
 * log and then applies the saved panel.
 */
#include "gathex/net/terminalworkers.h"

#include <memory>
#include <mutex>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/settings/globalsettings.h"
#include "gathex/settings/panelregistry.h"
#include "gathex/periodic/regular.h"
#include "gathex/periodic/regularstartup.h"
#include "gathex/core/serverstate.h"
#include "gathex/core/startuphooks.h"
#include "gathex/net/objconnectionmgr.h"
#include "gathex/net/vistrel5server.h"
#include "gathex/net/vistrelserver.h"
#include "shared/log/logger.h"

namespace {

// Both panels share these three controls: the enable box (off by default), the port (3057 by
// default) and the password check (on by default). The trailing fields of each control are left
// empty.
TPanelSpec terminalPanel(const QString& name, const QString& caption) {
  TPanelSpec p;
  p.name = name;
  p.caption = caption;
  p.controls = {
      {"EnableCOM", QStringLiteral("Включить"), ControlKind::Check, "0", {}, {}, false, {}},
      {"DefaultPort", QStringLiteral("Номер порта"), ControlKind::Edit, "3057", {}, {}, false, {}},
      {"CheckPassword", QStringLiteral("Проверять код объекта и пароль?"), ControlKind::Check, "1", {}, {}, false, {}},
  };
  return p;
}

// g_lock guards both server pointers and is held through every stop and start. A panel apply and a
// shutdown therefore never work on the same listener at once. A stop that waits for its
// connections keeps the lock for that whole wait.
std::mutex g_lock;
std::unique_ptr<TVistrel5Server> g_v5;
std::unique_ptr<TVistrelServer> g_v1;
// Set by the start-up hooks. A server built before that gets DummyLogger(), and keeps it, because
// each server is built only once.
TLogger* g_log = nullptr;

// Only the port and the password check come from the panel. Everything else is read from
// process-wide settings at each apply, so a change there takes effect at the next apply.
TVistrel5Settings settingsFrom(const TPanelValues& v) {
  TVistrel5Settings s;
  s.port = v.number("DefaultPort", 3057);
  s.checkPassword = v.checked("CheckPassword");
  s.autoCreateObjects = Global().AutoCreateObjects;
  s.forceNewFeatures = ForceNewTerminalFeatures;
  s.socketsCount = Global().SocketsCount;
  s.keepAliveSec = Global().SocketsTimeOut;
  s.logDir = RunLogDir();
  s.writer = ProcessEventWriter();
  return s;
}

}  // namespace

const TPanelSpec& Vistrel5PanelSpec() {
  static const TPanelSpec spec = terminalPanel("form_Vistrel5", QStringLiteral("Vistrel-5 сервер"));
  return spec;
}

const TPanelSpec& VistrelPanelSpec() {
  static const TPanelSpec spec = terminalPanel("form_Vistrel", QStringLiteral("Vistrel сервер"));
  return spec;
}

TVistrel5Server* Vistrel5Listener() {
  std::lock_guard g(g_lock);
  // Gives nullptr both before the first apply and after a stop, since a stopped server object is
  // kept rather than destroyed.
  return g_v5 && g_v5->active() ? g_v5.get() : nullptr;
}

void StopVistrel5Listener() {
  std::lock_guard g(g_lock);
  if (g_v5) g_v5->stop();
}

bool ApplyVistrel5Panel(const TPanelValues& values, QString* error,
                        const std::function<void(int)>& progress) {
  std::lock_guard g(g_lock);
  // Built once and reused afterwards, so a restart stops and starts the same server object.
  if (!g_v5) g_v5 = std::make_unique<TVistrel5Server>(g_log ? *g_log : DummyLogger());
  // Stopping first frees the port before the new settings bind it. With the box unticked the apply
  // ends here: the listener stays stopped and the result is true.
  if (g_v5->active()) g_v5->stop(progress);
  if (!values.checked("EnableCOM")) return true;
  // Binds 0.0.0.0. The result is false, with `error` filled, when the start fails.
  return g_v5->start(settingsFrom(values), "0.0.0.0", error);
}

TTerminalListener* VistrelListener() {
  std::lock_guard g(g_lock);
  return g_v1 && g_v1->active() ? g_v1.get() : nullptr;
}

bool ApplyVistrelPanel(const TPanelValues& values, QString* error,
                       const std::function<void(int)>& progress) {
  std::lock_guard g(g_lock);
  if (!g_v1) g_v1 = std::make_unique<TVistrelServer>(g_log ? *g_log : DummyLogger());
  if (g_v1->active()) g_v1->stop(progress);
  if (!values.checked("EnableCOM")) return true;
  // Fills the same fields as settingsFrom, except forceNewFeatures, which this listener is not
  // given.
  TVistrelSettings s;
  s.port = values.number("DefaultPort", 3057);
  s.checkPassword = values.checked("CheckPassword");
  s.autoCreateObjects = Global().AutoCreateObjects;
  s.socketsCount = Global().SocketsCount;
  s.keepAliveSec = Global().SocketsTimeOut;
  s.logDir = RunLogDir();
  s.writer = ProcessEventWriter();
  return g_v1->start(s, "0.0.0.0", error);
}

void StopVistrelListener() {
  std::lock_guard g(g_lock);
  if (g_v1) g_v1->stop();
}

// The two stops run one after the other under the lock. `progress` therefore first reports the
// remaining connections of one listener, then those of the other.
void StopTerminalListeners(const std::function<void(int)>& progress) {
  std::lock_guard g(g_lock);
  if (g_v1) g_v1->stop(progress);
  if (g_v5) g_v5->stop(progress);
}

void RegisterTerminalServerWorkers() {
  RegisterNodePanel(2, VistrelPanelSpec(), kVistrelSection);
  RegisterNodePanel(4, Vistrel5PanelSpec(), kVistrel5Section);
  // The figures are built at each call of the hook. VistrelListener() takes g_lock itself, so this
  // hook must not run while that non-recursive lock is held.
  SetConnectionFiguresHook([] {
    TConnectionFigures f;
    // This count comes from Vistrel5Connections, not from the listener object.
    f.vistrel5 = Vistrel5Connections;
    if (TTerminalListener* v = VistrelListener()) f.vistrel = v->connectionCount();
    f.loginFailures = V5Counters().loginFailures();
    f.socketClosed = V5Counters().socketClosedCount();
    f.timeOutClosed = V5Counters().timeOutClosedCount();
    return f;
  });
  SetAutotestMarkHook([](int objectId) {
    // Only an object with a registered connection gets the mark. The connection clears it again
    // once an autotest-restored event is stored.
    if (ObjConnectionMGR().isPresent(objectId)) ObjConnectionMGR().setMark(objectId, 1);
  });
  RegisterStartupHook(
      StartupStep::TerminalServers, QStringLiteral("Vistrel"),
      [](TStartupContext& ctx) {
        g_log = ctx.log;
        const TPanelValues v = ReadPanel(ctx.iniPath, kVistrelSection, VistrelPanelSpec());
        QString error;
        // On a failed apply the error is written to the log and the start-up step returns false.
        if (!ApplyVistrelPanel(v, &error)) {
          if (ctx.log) ctx.log->WriteLine("Ошибка: " + error);
          return false;
        }
        return true;
      },
      ShutdownStep::TerminalListeners, [] { StopVistrelListener(); });
  RegisterStartupHook(
      StartupStep::TerminalServers, QStringLiteral("Vistrel5"),
      [](TStartupContext& ctx) {
        // Both start-up hooks write the same g_log; whichever hook runs later decides which logger
        // a server built afterwards receives.
        g_log = ctx.log;
        const TPanelValues v = ReadPanel(ctx.iniPath, kVistrel5Section, Vistrel5PanelSpec());
        QString error;
        if (!ApplyVistrel5Panel(v, &error)) {
          if (ctx.log) ctx.log->WriteLine("Ошибка: " + error);
          return false;
        }
        return true;
      },
      ShutdownStep::TerminalListeners, [] { StopVistrel5Listener(); });
}
