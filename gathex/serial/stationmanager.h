#pragma once
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/db/dbparams.h"

class TLogger;

// The running serial stations by key ("<kind>-<port>"), used by the main thread only (panels,
// start-up, shutdown). Stopping only asks a thread to end; it is freed once it has ended.
class TStationManager {
 public:
  TStationManager() = default;
  ~TStationManager();
  TStationManager(const TStationManager&) = delete;
  TStationManager& operator=(const TStationManager&) = delete;

  // Creates and starts the kind's thread under the given stop signal (none: the process's); a
  // running station of the same key is stopped first. False (and a log line) for a kind whose
  // protocol is not in this build.
  bool start(const TStationSettings& settings, TLogger& log, const TStopSignal* serverStop = nullptr);
  // Removes the station from the running list, switches its supervision off and asks its thread
  // to end without waiting for it.
  void stop(const QString& key);
  QThread* find(const QString& key) const;
  QStringList runningKeys() const;
  // Frees threads that have ended since they were stopped.
  void reap();
  // Shutdown: asks every thread to end and waits for them all.
  void stopAll();

  // Where new stations log in (tests); the process-wide parameters when not set.
  void setDatabaseParams(const TDBParams& params) { m_params = params; m_haveParams = true; }

 private:
  std::map<QString, std::unique_ptr<TStationThread>> m_running;
  std::vector<std::unique_ptr<TStationThread>> m_stopping;
  TDBParams m_params;
  bool m_haveParams = false;
};

// The process-wide manager of the server (main thread).
TStationManager& SerialStations();

// Whether a station of this kind can be switched on in this build.
bool StationKindRunnable(int kind);

// Hangs the serial stations on the server's start-up: every kind of the COM tree gets its
// starter (a kind without its protocol is shown switched off and logs why).
void RegisterSerialStations();
