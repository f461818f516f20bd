/*
 * Registers the periodic thread with the start-up and shutdown hooks and connects it to the intake
 * and the terminal servers. On start, startRegular copies the global auto-create settings into the
 * intake, points the intake at the stop signal's running flag, builds the TRegular settings and
 * hooks, and starts the single global instance. stopRegular stops that instance and destroys it.
 * The two routines the terminal servers install share one mutex, and the periodic thread's hooks
 * copy a routine out under that lock and call it only after releasing the lock.
 */
#include "gathex/periodic/regularstartup.h"

#include <memory>
#include <mutex>

#include "gathex/settings/globalsettings.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/periodic/regular.h"
#include "gathex/core/serverstate.h"
#include "gathex/core/startuphooks.h"
#include "gathex/core/workerregistry.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

namespace {

std::mutex g_lock;
std::function<void(int)> g_markHook;
std::function<TConnectionFigures()> g_figuresHook;
std::unique_ptr<TRegular> g_regular;

// The routine is copied under the lock and called outside it, so an installer may replace it at
// any moment. When no routine is installed, the mark is dropped.
void markAutotestFailed(int objectId) {
  std::function<void(int)> hook;
  {
    std::lock_guard lock(g_lock);
    hook = g_markHook;
  }
  if (hook) hook(objectId);
}

bool startRegular(TStartupContext& ctx) {
  // These assignments run before the thread starts, so the intake sees the current auto-create
  // settings from the first periodic pass.
  IntakeAutoCreateObjects = Global().AutoCreateObjects;
  IntakeAutoCreateDelay = Global().AutoCreateDelay;
  // The intake still reads a flag: the stop signal's own.
  SetIntakeRunningFlag(ctx.stop ? &ctx.stop->runningFlag() : nullptr);

  TRegularSettings s;
  s.autoTest = ctx.setup.autoTest;
  s.autoPeriodMinutes = ctx.setup.autoPeriod;
  s.repeatGprsAlarm = ctx.setup.repeatGprsAlarm;
  s.writeArc = Global().WriteArc;
  // Each start gets its own REGULAR log in the run log directory, named after the current time.
  s.logPath = RunLogDir() + ColonToPoint(LogTimeText(QDateTime::currentDateTime())) +
              QStringLiteral(" REGULAR.txt");
  s.stop = ctx.stop;
  TRegularHooks hooks;
  hooks.supervision = [](TLogger& log) { return RunSupervisionCheck(log); };
  hooks.markAutotestFailed = markAutotestFailed;
  hooks.figures = []() {
    std::function<TConnectionFigures()> hook;
    {
      std::lock_guard lock(g_lock);
      hook = g_figuresHook;
    }
    // Without an installed routine, only the Vistrel-5 count from the server state is filled in,
    // and every other figure keeps its default value.
    if (hook) return hook();
    TConnectionFigures f;
    f.vistrel5 = Vistrel5Connections;
    return f;
  };
  g_regular = std::make_unique<TRegular>(s, hooks, GprsSilenceList());
  g_regular->start();
  if (ctx.log) ctx.log->WriteLine(QStringLiteral("Periodic thread started"));
  return true;
}

// stop runs before the instance is destroyed; when start never ran, there is nothing to stop and
// the reset does nothing.
void stopRegular() {
  if (g_regular) g_regular->stop();
  g_regular.reset();
}

}  // namespace

void SetAutotestMarkHook(std::function<void(int objectId)> hook) {
  std::lock_guard lock(g_lock);
  g_markHook = std::move(hook);
}

void SetConnectionFiguresHook(std::function<TConnectionFigures()> hook) {
  std::lock_guard lock(g_lock);
  g_figuresHook = std::move(hook);
}

void RegisterRegularThread() {
  RegisterStartupHook(StartupStep::PeriodicThread, QStringLiteral("TRegular"), startRegular,
                      ShutdownStep::PeriodicThread, stopRegular);
}
