#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

#include "gathex/core/messageids.h"

class TLogger;

// One supervised worker (records are never removed).
struct ThreadRecord {
  QString name;
  QDateTime lastAlive;
  int timeout = 0;          // seconds of silence after which the worker counts as hung
  bool alive = true;
  bool checkOn = false;     // hang supervision
  bool gsmCheckOn = false;  // GSM supervision
  bool gsmState = true;     // last reported GSM state (true = good)
  bool gsmChanged = false;
  QDateTime lastGsmAlarm;   // null = never
  int gsmRepeat = 0;        // seconds between two GSM-fault events
  QDateTime lastHangAlarm;  // null = never (and after each alive report)
  int hangRepeat = 0;       // seconds between two hang events
};

// A worker listed by the supervision check, to be written as an event of object 9999.
struct TSupervisionEvent {
  QString name;   // the worker's name, the event's comn
  int messageId;  // kWorkerHung, kWorkerRecovered, kWorkerGsmFault, kWorkerGsmRestored
};

// The registry itself: no lock of its own, touched by one thread only.
class TWorkerRegistry {
 public:
  int RegisterWorker(const QString& name, int timeout, int gsmRepeat, bool gsmCheckOn,
                     bool checkOn, int hangRepeat, const QDateTime& now);
  void WorkerAlive(int index, const QDateTime& now);
  void SetWorkerCheck(int index, bool on);
  void SetWorkerGsmCheck(int index, bool on);
  void SetWorkerGsmState(int index, bool good);
  // Lists hung, recovered, GSM-fault and GSM-restored workers; writes one line per supervised
  // worker to log.
  QVector<TSupervisionEvent> Check(const QDateTime& now, TLogger& log);

  int size() const { return m_records.size(); }
  const ThreadRecord& at(int index) const { return m_records.at(index); }

 private:
  bool valid(int index) const { return index >= 0 && index < m_records.size(); }
  QVector<ThreadRecord> m_records;
};

// The process-wide registry, run on the main thread: called from another thread each routine
// hands itself to the main thread and waits until it has run (giving up, with -1 or nothing
// done, when the server stops meanwhile). An index at or beyond the end is ignored.
int RegisterWorker(const QString& name, int timeout, int gsmRepeat, bool gsmCheckOn, bool checkOn,
                   int hangRepeat);
int RegisterWorker(const QString& name, int timeout, bool checkOn, int hangRepeat);
void WorkerAlive(int index);
void SetWorkerCheck(int index, bool on);
void SetWorkerGsmCheck(int index, bool on);
void SetWorkerGsmState(int index, bool good);
// The supervision check on the process-wide registry (runs in the main thread; the periodic
// thread calls it once per cycle and writes the events).
QVector<TSupervisionEvent> RunSupervisionCheck(TLogger& log);
TWorkerRegistry& ProcessWorkerRegistry();  // main thread only

// Runs fn on the main thread (directly when already there) and waits until it has run. False
// when it could not run: no application object, or the server's stop signal was raised before
// it began.
bool CallInMainThread(const std::function<void()>& fn);
