/*
 * Holds this run's forwarding environment behind a mutex and uses it to start, restart and stop
 * Sur-Gard forwarders through the process-wide TIPMan registry. The start-up hook fills the
 * environment from the start-up context first. Later calls to StartSurgardForwarder therefore find
 * the database manager, paths and stop signal. The shutdown hook stops every forwarder.
 */
#include "gathex/forward/forwardworkers.h"

#include <mutex>

#include "gathex/core/serverstate.h"
#include "gathex/core/startuphooks.h"
#include "gathex/forward/ipman.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

namespace {
std::mutex g_lock;
TSurgardForwardEnv g_env;
}  // namespace

void SetSurgardForwardEnv(const TSurgardForwardEnv& env) {
  std::lock_guard g(g_lock);
  g_env = env;
}

// Returns a copy, so a caller keeps one consistent set of values even if the environment is
// replaced meanwhile.
TSurgardForwardEnv SurgardForwardEnv() {
  std::lock_guard g(g_lock);
  return g_env;
}

bool StartSurgardForwarder(const TSurgardTarget& target) {
  const TSurgardForwardEnv env = SurgardForwardEnv();
  if (!env.db) return false;
  // Removing first stops any forwarder running under this number before the new one starts. add()
  // would also remove it, but only after the new thread is already running.
  TIPMan::Instance().remove(target.number);
  TTCPSurgardIP::Options o;
  o.iniPath = env.iniPath;
  o.logDir = env.logDir;
  o.detailLines = env.detailLines;
  auto f = std::make_unique<TTCPSurgardIP>(target, *env.db, env.stop, o);
  f->start();
  TIPMan::Instance().add(std::move(f));
  return true;
}

void StopSurgardForwarder(qint64 number) { TIPMan::Instance().remove(number); }

void StopAllSurgardForwarders() { TIPMan::Instance().stopAll(); }

void RegisterSurgardForwarders() {
  RegisterStartupHook(
      StartupStep::SurgardForwarders, QStringLiteral("TCP DSC Surgard"),
      [](TStartupContext& ctx) {
        TSurgardForwardEnv env;
        env.iniPath = SurgardIniPath(ctx.iniPath);
        env.logDir = RunLogDir();
        env.db = ProcessDBManager();
        env.stop = ctx.stop;
        env.detailLines = ctx.setup.debug;
        SetSurgardForwardEnv(env);
        bool ok = true;
        // Each target gets a panel node whether enabled or not; one enabled target that cannot
        // start makes the step report false while the rest still start.
        for (const TSurgardTarget& t : ReadSurgardTargets(env.iniPath)) {
          if (ctx.addForwarderNode) ctx.addForwarderNode(t.number, t.section, t.name, t.enabled);
          if (t.enabled && !StartSurgardForwarder(t)) {
            if (ctx.log) ctx.log->WriteLine(QStringLiteral("TCP DSC Surgard: нет менеджера БД, поток ") + t.name + QStringLiteral(" не запущен"));
            ok = false;
          }
        }
        return ok;
      },
      ShutdownStep::Forwarders, [] { StopAllSurgardForwarders(); });
}
