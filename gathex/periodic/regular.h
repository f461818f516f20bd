#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "gathex/periodic/arccopy.h"
#include "gathex/core/workerregistry.h"
#include "shared/db/dbparams.h"
#include "shared/thread/stopsignal.h"

class TDBConnection;
class TLogger;
class TGprsSilenceList;

// "1д 02:03:04" for 93 784 seconds, "00:00:59" for 59.
QString FormatUptime(qint64 seconds);

// What the periodic thread is told at start. Periods and clock are settings so that a test can
// run cycles quickly.
struct TRegularSettings {
  bool autoTest = false;           // xAutoTest
  int autoPeriodMinutes = 1440;    // xAutoPeriod
  bool writeArc = true;            // WriteArc
  bool repeatGprsAlarm = false;    // cbGPRS
  QString logPath;                 // empty: no log file
  QString caption = QStringLiteral("Gathex");
  std::optional<TDBParams> db;     // the process-wide parameters when empty
  int sessionRetryMs = 1000;       // between failed session openings
  int pacingPauseMs = 500;         // the short pauses that pace a cycle
  int pacingSeconds = 5;           // a cycle shorter than this is paced out
  std::function<QDateTime()> clock;  // now; the system clock when empty
  TArcCopy::Limits arcLimits;
  const TStopSignal* stop = nullptr;  // the server's stop signal; none: only stop() ends the thread
};

// Figures of the terminal servers that the periodic log shows.
struct TConnectionFigures {
  int vistrel5 = 0;
  int vistrel = 0;
  int loginFailures = 0;
  int socketClosed = 0;
  int timeOutClosed = 0;
};

// What the periodic thread calls outside itself; every member may be empty.
struct TRegularHooks {
  std::function<QVector<TSupervisionEvent>(TLogger&)> supervision;  // runs in the main thread
  std::function<void(int objectId)> markAutotestFailed;            // object connection manager
  std::function<TConnectionFigures()> figures;
};

// The periodic thread: server heartbeat, supervision events, autotest and GPRS-silence alarms,
// archive copy with live-state derivation, memory and connection figures in its log.
class TRegular {
 public:
  TRegular(TRegularSettings settings, TRegularHooks hooks, TGprsSilenceList& silence);
  ~TRegular();  // stops and waits
  TRegular(const TRegular&) = delete;
  TRegular& operator=(const TRegular&) = delete;

  void start();
  // Asks the thread to end and waits for it.
  void stop();
  bool running() const { return m_thread.joinable() && !m_finished; }
  int cycles() const { return m_cycles; }
  QDateTime started() const { return m_started; }

 private:
  void execute();
  bool keepGoing() const { return !m_stop->isRaised(); }
  // Waits up to ms; false when the thread must end.
  bool pause(int ms) const { return !m_stop->waitFor(ms); }
  QDateTime now() const;
  void cycle(TDBConnection& conn, TLogger& log, TArcCopy& arc, const QDateTime& cycleStart);
  void stampOnline(TDBConnection& conn, TLogger& log);
  // Held entry-delay events whose time has come (also those of connections that ended).
  void releaseHeld(TDBConnection& conn, TLogger& log);

  TRegularSettings m_settings;
  TRegularHooks m_hooks;
  TGprsSilenceList& m_silence;
  std::thread m_thread;
  std::unique_ptr<TStopSignal> m_stop;  // the thread's own, under the server's
  std::atomic<bool> m_finished{false};
  std::atomic<int> m_cycles{0};
  QDateTime m_started;
};
