/*
 * Keeps one record per supervised worker and turns worker silence and GSM state reports into
 * supervision events. Every free function hands its work to the main thread through
 * CallInMainThread, so TWorkerRegistry itself needs no lock. A worker registers once and gets an
 * index, then reports alive or GSM state by that index. The periodic thread calls
 * RunSupervisionCheck each cycle to collect hung, recovered, GSM-fault and GSM-restored events.
 */
#include "gathex/core/workerregistry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <memory>
#include <mutex>

#include "gathex/core/serverstate.h"
#include "shared/log/logger.h"

int TWorkerRegistry::RegisterWorker(const QString& name, int timeout, int gsmRepeat,
                                    bool gsmCheckOn, bool checkOn, int hangRepeat,
                                    const QDateTime& now) {
  ThreadRecord r;
  r.name = name;
  r.lastAlive = now;
  r.timeout = timeout;
  r.alive = true;
  r.checkOn = checkOn;
  r.gsmCheckOn = gsmCheckOn;
  r.gsmRepeat = gsmRepeat;
  r.hangRepeat = hangRepeat;
  m_records.push_back(r);
  // The index is the record's position; records are never removed, so it stays valid for the
  // registry's lifetime.
  return m_records.size() - 1;
}

void TWorkerRegistry::WorkerAlive(int index, const QDateTime& now) {
  if (!valid(index)) return;
  m_records[index].lastAlive = now;
  // Clearing the last hang alarm means the next silence alarms at once instead of waiting
  // hangRepeat from the previous alarm.
  m_records[index].lastHangAlarm = QDateTime();
}

void TWorkerRegistry::SetWorkerCheck(int index, bool on) {
  if (valid(index)) m_records[index].checkOn = on;
}

void TWorkerRegistry::SetWorkerGsmCheck(int index, bool on) {
  if (valid(index)) m_records[index].gsmCheckOn = on;
}

void TWorkerRegistry::SetWorkerGsmState(int index, bool good) {
  if (!valid(index)) return;
  ThreadRecord& r = m_records[index];
  // Any change of state marks the record; Check clears the mark only when it reports a restore.
  if (r.gsmState != good) r.gsmChanged = true;
  r.gsmState = good;
}

namespace {
// Seconds since t; a never-set time counts as very long ago.
qint64 secondsSince(const QDateTime& t, const QDateTime& now) {
  // A null time gives INT_MAX seconds, so a never-raised alarm always passes its repeat threshold.
  return t.isValid() ? t.secsTo(now) : std::numeric_limits<int>::max();
}
}  // namespace

QVector<TSupervisionEvent> TWorkerRegistry::Check(const QDateTime& now, TLogger& log) {
  QVector<TSupervisionEvent> events;
  for (ThreadRecord& r : m_records) {
    if (r.checkOn) {
      const qint64 s = secondsSince(r.lastAlive, now);
      const qint64 sinceAlarm = secondsSince(r.lastHangAlarm, now);
      log.WriteLine(r.name + " | " + QString::number(r.timeout) + " | " +
                    r.lastAlive.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + " | " +
                    (r.alive ? "1" : "0") + " | " + QString::number(s) + " | ");
      // Example: timeout 60 and 70 s of silence make the worker hung; with hangRepeat 300 and the
      // last alarm 120 s ago, no new event is added, but alive stays false.
      if (s >= r.timeout) {
        r.alive = false;
        if (sinceAlarm >= r.hangRepeat) {
          r.lastHangAlarm = now;
          events.push_back({r.name, kWorkerHung});
        }
      } else if (!r.alive) {
        r.alive = true;
        events.push_back({r.name, kWorkerRecovered});
      }
    }
    if (r.gsmCheckOn) {
      if (r.gsmState) {
        if (r.gsmChanged) {
          r.gsmChanged = false;
          events.push_back({r.name, kWorkerGsmRestored});
        }
      } else {
        // While the state stays bad the mark stays set, so the first good state seen by a later
        // check yields a restored event.
        r.gsmChanged = true;
        // A first fault is reported at once (null alarm time); after that, at most one event each
        // time more than gsmRepeat seconds have passed.
        if (secondsSince(r.lastGsmAlarm, now) > r.gsmRepeat) {
          r.lastGsmAlarm = now;
          events.push_back({r.name, kWorkerGsmFault});
        }
      }
    }
  }
  return events;
}

TWorkerRegistry& ProcessWorkerRegistry() {
  static TWorkerRegistry registry;
  return registry;
}

bool CallInMainThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object fn never runs; wrappers then return their defaults, such as
  // index -1.
  if (!app) return false;
  // Already on the main thread: run directly, since queuing to itself and waiting would never
  // return.
  if (QThread::currentThread() == app->thread()) {
    fn();
    return true;
  }
  // The caller's function refers to the caller's stack: once the caller has given up it must
  // not run any more, and once it runs the caller waits for its end. The caller waits on a
  // signal under the server's: raised by the main thread when fn has run, or by the server's stop.
  struct Call {
    std::mutex lock;
    TStopSignal ended{&ServerStopSignal()};
    bool running = false;
    bool done = false;
    bool cancelled = false;
  };
  // Shared ownership keeps the state alive for the queued lambda even after the caller has
  // returned.
  auto call = std::make_shared<Call>();
  // fn is captured by reference, so the lambda checks cancelled under the lock before touching it;
  // the caller sets cancelled before it returns false.
  QMetaObject::invokeMethod(app, [call, &fn] {
    {
      std::lock_guard<std::mutex> g(call->lock);
      if (call->cancelled) return;
      call->running = true;
    }
    fn();
    {
      std::lock_guard<std::mutex> g(call->lock);
      call->done = true;
      call->running = false;
    }
    // done is set under the lock before raising, so a woken caller always sees it.
    call->ended.raise();
  }, Qt::QueuedConnection);
  // Wakes on fn's end or the server's stop: done returns true; neither done nor running means fn
  // never began, so it is cancelled; running means wait again.
  for (;;) {
    call->ended.wait();
    std::lock_guard<std::mutex> g(call->lock);
    if (call->done) return true;
    if (!call->running) {
      call->cancelled = true;
      return false;
    }
    // The server stopped while fn runs on the main thread: it ends soon, and the caller's stack
    // must stay until then. The main thread raises the signal again when it has.
    call->ended.reset();
  }
}

int RegisterWorker(const QString& name, int timeout, int gsmRepeat, bool gsmCheckOn, bool checkOn,
                   int hangRepeat) {
  // Stays -1 when CallInMainThread gave up.
  int index = -1;
  CallInMainThread([&] {
    index = ProcessWorkerRegistry().RegisterWorker(name, timeout, gsmRepeat, gsmCheckOn, checkOn,
                                                   hangRepeat, QDateTime::currentDateTime());
  });
  return index;
}

int RegisterWorker(const QString& name, int timeout, bool checkOn, int hangRepeat) {
  // Short form: no GSM supervision and a GSM repeat of 0.
  return RegisterWorker(name, timeout, 0, false, checkOn, hangRepeat);
}

void WorkerAlive(int index) {
  // The time is taken inside the lambda, when it runs on the main thread, not when the worker
  // called.
  CallInMainThread([=] { ProcessWorkerRegistry().WorkerAlive(index, QDateTime::currentDateTime()); });
}

void SetWorkerCheck(int index, bool on) {
  CallInMainThread([=] { ProcessWorkerRegistry().SetWorkerCheck(index, on); });
}

void SetWorkerGsmCheck(int index, bool on) {
  CallInMainThread([=] { ProcessWorkerRegistry().SetWorkerGsmCheck(index, on); });
}

void SetWorkerGsmState(int index, bool good) {
  CallInMainThread([=] { ProcessWorkerRegistry().SetWorkerGsmState(index, good); });
}

QVector<TSupervisionEvent> RunSupervisionCheck(TLogger& log) {
  QVector<TSupervisionEvent> events;
  // events stays empty when the call was abandoned.
  CallInMainThread([&] { events = ProcessWorkerRegistry().Check(QDateTime::currentDateTime(), log); });
  return events;
}
