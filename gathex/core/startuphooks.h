#pragma once
#include <QString>
#include <functional>

#include "gathex/settings/setupsettings.h"

class TLogger;
class TIniFile;
class TStopSignal;

// What a start-up hook gets: the settings file, the server settings panel's values, the main
// log, the server's stop signal, and whether the program runs without windows. The spine
// (TServerSpine) fills it.
struct TStartupContext {
  QString iniPath;                 // ExeDir + "Server.ini" (or the run folder's)
  TSetupSettings setup;            // form_Setup as loaded at step 8
  TLogger* log = nullptr;          // the main log of this run
  const TStopSignal* stop = nullptr;  // raised when the server stops; every worker is handed it
  bool headless = false;
  // Step 14: adds an instance node of a station kind to the tree (running = image 1, else 2).
  // Empty in headless mode.
  std::function<void(int kind, const QString& caption, bool running)> addStationNode;
  // Step 16: adds a forwarding target's node under "Сигналы в TCP DSC Surgard" (enabled = image
  // 5, else 6). Empty in headless mode.
  std::function<void(qint64 number, const QString& section, const QString& caption, bool enabled)>
      addForwarderNode;
};

// The start-up steps a later part of the server hangs its workers on. A step without a hook
// does nothing and logs that.
enum class StartupStep : int {
  SharedState = 9,         // after the database manager exists: shared lists and their locks
  PeriodicThread = 10,     // the periodic thread (xAutoTest, autotest period)
  StationPanels = 11,      // the panels of all station kinds
  TerminalServers = 12,    // Vistrel, then Vistrel-5 listeners
  XmlExport = 13,          // the XML export
  ComStations = 14,        // station instances (see RegisterStationKind)
  SurgardForwarders = 16,  // forwarder targets under node 500
  ArmSchedule = 19,        // the arming-schedule thread (when cbEnableArmControl)
};

// The shutdown steps a stop function runs in.
enum class ShutdownStep : int {
  PeriodicThread = 5,      // after the stop signal is raised: ask the periodic thread to end
  TerminalListeners = 6,   // stop both terminal listeners
  Forwarders = 8,          // stop the forwarder threads
  AfterClose = 10,         // when the window has closed (the arming-schedule thread is freed)
};

using StartupFn = std::function<bool(TStartupContext&)>;  // false: failed (logged by the hook)
using StopFn = std::function<void()>;

// Registers what runs at a start-up step and what undoes it at a shutdown step. Hooks of one
// step run in the order registered; stop functions of one shutdown step in reverse order.
// Call before start-up (RegisterAllWorkers in gathex/app/workers.cpp).
void RegisterStartupHook(StartupStep step, const QString& name, StartupFn start,
                         ShutdownStep stopStep = ShutdownStep::AfterClose, StopFn stop = {});

// A station kind (1..26) and the routine that starts one configured instance: it reads the
// instance's section of the settings file (section name "<kind>-<caption>") and returns true
// when it started the station (its panel's EnableCOM was ticked). Without a starter an instance
// is shown switched off.
using StationStarter = std::function<bool(TStartupContext&, const QString& section,
                                          const QString& caption)>;
void RegisterStationKind(int kind, StationStarter starter, StopFn stopAll = {});

// Run by start-up / shutdown (gathex/app). Return false when a hook failed.
bool RunStartupStep(StartupStep step, TStartupContext& ctx);
void RunShutdownStep(ShutdownStep step, TLogger& log);
// Step 14 over every registered kind, kinds 24 down to 1, sections of ctx.iniPath.
void RunStationInstances(TStartupContext& ctx);
// Forgets every hook (tests).
void ClearStartupHooks();
bool HasStartupHook(StartupStep step);
