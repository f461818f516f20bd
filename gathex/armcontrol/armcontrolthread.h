#pragma once
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "shared/db/dbparams.h"

class TDBManager;
class TStopSignal;
class TDBConnection;
class TLogger;
struct TArmAlarm;

// Pauses and periods of the schedule control, so that a test can run them fast.
struct TArmControlSettings {
  int pauseMs = 250;           // four of them make the loop's one-second pause
  int reloadAfterMinutes = 9;  // reload when more whole minutes than this have passed
  QString logDir;              // empty: the run's log folder
  TDBManager* readers = nullptr;        // pooled connections of the readers (empty: process-wide)
  std::optional<TDBParams> params;      // the thread's own connection (empty: process-wide)
  const TStopSignal* stop = nullptr;    // the server's stop signal (none: the process's)
  // A further condition to go on, read after every wait; when given without a stop signal the
  // thread ends only on it or on stop().
  std::function<bool()> running;
};

// The schedule-control thread: keeps the picture of bound partitions current and raises the
// not-armed (every half hour) and overtime (about every ten seconds) alarms.
class TArmControlThread {
 public:
  // Starts the one thread; does nothing when it runs already.
  static bool start(const TArmControlSettings& settings = {});
  // Asks the thread to end and waits for it.
  static void stop();
  static bool isRunning();

  // Reload of the picture from the database (partitions, then schedules).
  static bool reload(TDBManager& readers, TLogger& log);

 private:
  static void run(TArmControlSettings settings, const TStopSignal& stop);
};

// Registers the thread with start-up step 19 (when cbEnableArmControl is ticked) and the
// partition listener of the intake.
void RegisterArmControlWorker();
