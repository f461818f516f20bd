/*
 * Keeps two registries that are filled before start-up. The first holds hooks per startup step,
 * each with an optional stop function bound to a shutdown step; the second holds a starter and one
 * stop-all function per station kind. RunStartupStep runs a step's hooks and records which of them
 * started; RunShutdownStep later stops only those, newest first. RunStationInstances starts one
 * instance per matching ini section. Exceptions from any registered function are logged and never
 * keep the remaining functions from running.
 */
#include "gathex/core/startuphooks.h"

#include <QMap>
#include <map>
#include <vector>

#include "gathex/settings/stationsection.h"
#include "shared/ini/inifile.h"
#include "shared/log/logger.h"

namespace {

struct Hook {
  QString name;
  StartupFn start;
  ShutdownStep stopStep;
  StopFn stop;
  // Set from the start function's result; a hook whose start threw or returned false is skipped at
  // shutdown.
  bool started = false;
};

struct Kind {
  StationStarter starter;
  StopFn stopAll;
};

// Filled before start-up by the main thread, then only read by it.
std::map<int, std::vector<Hook>>& hooks() {
  static std::map<int, std::vector<Hook>> h;
  return h;
}
std::map<int, Kind>& kinds() {
  static std::map<int, Kind> k;
  return k;
}

void logLine(TLogger* log, const QString& text) {
  if (log) log->WriteLine(text);
}

}  // namespace

void RegisterStartupHook(StartupStep step, const QString& name, StartupFn start,
                         ShutdownStep stopStep, StopFn stop) {
  // Appends, so one step may hold several hooks, which run in the order registered.
  hooks()[static_cast<int>(step)].push_back(Hook{name, std::move(start), stopStep, std::move(stop), false});
}

void RegisterStationKind(int kind, StationStarter starter, StopFn stopAll) {
  // A later registration for the same kind replaces the earlier one.
  kinds()[kind] = Kind{std::move(starter), std::move(stopAll)};
}

bool HasStartupHook(StartupStep step) {
  const auto it = hooks().find(static_cast<int>(step));
  return it != hooks().end() && !it->second.empty();
}

bool RunStartupStep(StartupStep step, TStartupContext& ctx) {
  const int n = static_cast<int>(step);
  auto it = hooks().find(n);
  // A step with no hooks is logged and counts as success.
  if (it == hooks().end() || it->second.empty()) {
    logLine(ctx.log, QStringLiteral("Шаг запуска %1: нет исполнителя в этой сборке, пропущен").arg(n));
    return true;
  }
  bool ok = true;
  for (Hook& h : it->second) {
    logLine(ctx.log, QStringLiteral("Шаг запуска %1: %2").arg(n).arg(h.name));
    bool started = false;
    try {
      // A hook without a start function counts as started.
      started = h.start ? h.start(ctx) : true;
    } catch (const std::exception& e) {
      WriteRoutineError(ctx.log ? *ctx.log : DummyLogger(), h.name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
      WriteRoutineError(ctx.log ? *ctx.log : DummyLogger(), h.name, QStringLiteral("unknown error"));
    }
    h.started = started;
    if (!started) {
      logLine(ctx.log, QStringLiteral("Шаг запуска %1: %2 не запущен").arg(n).arg(h.name));
      ok = false;
    }
  }
  return ok;
}

void RunShutdownStep(ShutdownStep step, TLogger& log) {
  // Station kinds stop with the forwarders' step: their threads end on ServerRunning anyway.
  std::vector<std::pair<QString, StopFn>> stops;
  // std::map walks the steps in ascending order and each list in registration order. Walking the
  // result backwards therefore stops hooks of later steps, and later-registered hooks within a
  // step, first.
  for (auto& [n, list] : hooks())
    for (Hook& h : list)
      if (h.stopStep == step && h.stop && h.started) stops.emplace_back(h.name, h.stop);
  // Station kinds are appended last, so they stop before the forwarder hooks, highest kind first,
  // whether or not any instance of that kind started.
  if (step == ShutdownStep::Forwarders)
    for (auto& [k, kind] : kinds())
      if (kind.stopAll) stops.emplace_back(StationKindCaption(k), kind.stopAll);
  for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
    log.WriteLine(QStringLiteral("Остановка (шаг %1): %2").arg(static_cast<int>(step)).arg(it->first));
    try {
      it->second();
    } catch (const std::exception& e) {
      WriteRoutineError(log, it->first, QString::fromLocal8Bit(e.what()));
    } catch (...) {
      WriteRoutineError(log, it->first, QStringLiteral("unknown error"));
    }
  }
}

void RunStationInstances(TStartupContext& ctx) {
  const TIniFile ini(ctx.iniPath);
  const QStringList sections = ini.ReadSections();
  const QList<int>& order = StationKindsInTreeOrder();
  // Goes through the kinds in reverse of the tree order: with order 1..24, every section of kind
  // 24 starts first. All sections are scanned once for each kind.
  for (auto k = order.rbegin(); k != order.rend(); ++k) {
    const int kind = *k;
    const auto found = kinds().find(kind);
    for (const QString& section : sections) {
      TStationSection parsed;
      if (!ParseStationSection(section, parsed) || parsed.kind != kind) continue;
      bool running = false;
      if (found == kinds().end() || !found->second.starter) {
        logLine(ctx.log, QStringLiteral("Поток %1: станция вида %2 (%3) в этой сборке не исполняется")
                             .arg(section).arg(kind).arg(StationKindCaption(kind)));
      } else {
        try {
          running = found->second.starter(ctx, section, parsed.caption);
        } catch (const std::exception& e) {
          WriteRoutineError(ctx.log ? *ctx.log : DummyLogger(), section, QString::fromLocal8Bit(e.what()));
        } catch (...) {
          WriteRoutineError(ctx.log ? *ctx.log : DummyLogger(), section, QStringLiteral("unknown error"));
        }
      }
      // The node is added even for an unregistered kind or a failed starter; in that case running
      // is false.
      if (ctx.addStationNode) ctx.addStationNode(kind, parsed.caption, running);
    }
  }
}

void ClearStartupHooks() {
  hooks().clear();
  kinds().clear();
}
