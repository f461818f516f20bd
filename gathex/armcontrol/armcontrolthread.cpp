/*
 * Runs the single schedule-control thread. start() creates a child stop signal and the thread.
 * run() connects to the database, gives the arm-control map an alarm sink that stores each alarm
 * as a Contact ID event on that connection, loads partitions and schedules, then loops about once
 * a second. Each pass may reload the picture, run the not-armed check when the clock crosses
 * minute 0 or 30, and run the overtime check when the ten-second slot changes. The globals below
 * are shared by start(), stop(), run() and isRunning(); RegisterArmControlWorker ties start and
 * stop to server start-up and shutdown.
 */
#include "gathex/armcontrol/armcontrolthread.h"

#include <memory>
#include <mutex>
#include <thread>

#include "gathex/armcontrol/armcontrol.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/armcontrol/schedulemap.h"
#include "gathex/core/serverstate.h"
#include "gathex/core/startuphooks.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbmanager.h"
#include "shared/db/session.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

namespace {

std::mutex g_threadLock;
std::thread g_thread;
// Set true by start() before the thread exists and false only as run()'s last step, so a start()
// while the thread still runs returns at once.
std::atomic<bool> g_running{false};
std::unique_ptr<TStopSignal> g_stop;  // the thread's own, under the server's

const char* const kPartitionReader =
    "select id_obj, n, state, state_change_time, schedule_id from razdel  where schedule_id is not null and schedule_id > 0";
// A schedule the operator deleted stays as a row but is no longer watched.
const char* const kScheduleReader =
    "select * from arm_schedules  where id in (select schedule_id from razdel) and deleted = 0";

}  // namespace

// Partitions go into the map before the schedules are replaced, and a failed query returns false
// at once: a failing schedule query leaves the new partitions with the old schedules.
bool TArmControlThread::reload(TDBManager& readers, TLogger& log) {
  log.WriteLine("reloading partitions...");
  bool ok = false;
  TIterator parts = MyOpenIterator(readers, kPartitionReader, {}, &ok);
  if (!ok) return false;
  log.WriteLine(QString::asprintf("partition count: %d", parts.Getcount()));
  QList<TArmControlPart> rows;
  for (bool more = parts.next(); more; more = parts.next()) {
    TArmControlPart p;
    p.object = parts.getInt("id_obj");
    p.partition = parts.getInt("n");
    // Only state 3 counts as armed; every other value is read as disarmed.
    p.armed = parts.getInt("state") == 3;
    p.changed = parts.getDateTime("state_change_time");
    p.schedule = parts.getInt("schedule_id");
    rows.append(p);
  }
  ArmControlMap().reload(rows);

  log.WriteLine("reloading schedules...");
  TIterator sched = MyOpenIterator(readers, kScheduleReader, {}, &ok);
  if (!ok) return false;
  log.WriteLine(QString::asprintf("schedule count: %d", sched.Getcount()));
  QList<TArmSchedule> schedules;
  for (bool more = sched.next(); more; more = sched.next()) {
    // A row fromRow rejects is logged by id and left out, so its id is absent from the schedule
    // map after replaceAll.
    if (std::optional<TArmSchedule> s = TArmSchedule::fromRow(sched)) schedules.append(*s);
    else log.WriteLine(QString::asprintf("schedule %d skipped: bad mode, alarm messages or matrix", sched.getInt("id")));
  }
  ScheduleMap().replaceAll(schedules);
  return true;
}

void TArmControlThread::run(TArmControlSettings settings, const TStopSignal& stop) {
  // The thread goes on while its stop signal is not raised and, when a running condition is given,
  // while that condition holds.
  auto running = [&] { return !stop.isRaised() && (!settings.running || settings.running()); };
  // The loop's one-second pause (four pause steps); false when the thread must end.
  auto pause = [&] { return !stop.waitFor(4 * settings.pauseMs) && running(); };
  const QString dir = settings.logDir.isEmpty() ? RunLogDir() : settings.logDir;
  TLogger log(dir + ColonToPoint(QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss")) +
              " ScheduleControl" + ".txt");
  std::unique_ptr<TDBConnection> conn = std::make_unique<TDBConnection>();
  try {
    log.WriteLine("charging ScheduleControl...");
    log.WriteLine("connecting to db...");
    // Attempts repeat with a pause between them until one succeeds or the thread must end; given
    // params connect the thread's own connection, otherwise the process login is used.
    for (;;) {
      if (!running()) break;
      const bool ok = settings.params ? conn->MyConnectDB(*settings.params) : MyLoginDB(*conn, log);
      if (ok) break;
      if (settings.params) WriteRoutineError(log, "MyLoginDB", conn->lastError());
      if (!pause()) break;
    }
    if (running()) {
      log.WriteLine("connection established");
      TDBManager* readers = settings.readers ? settings.readers : ProcessDBManager();
      // Alarms are stored on this thread's connection, always under the map lock.
      ArmControlMap().setAlarmSink([&log, &conn](const TArmAlarm& a) {
        log.WriteLine(a.logLine());
        const QString cid = BuildContactIdText(a.object, a.eventCode(), 1, a.partition, 0);
        MyAddConactIDToDataBase(*conn, log, cid, ContactIdToSurgardLine(cid), 0, false,
                                ArmControlNow(), QString(), a.note(), QString());
      });
      // 60 matches no slot (second / 10 is 0 to 5), so the first pass always runs the overtime
      // check.
      int tenSecondSlot = 60;
      // Worked case: started at 10:10 the flag is true, so the first pass fires the not-armed
      // check and clears it; 10:30 fires and sets it; 11:00 fires again.
      bool halfHourFlag = ArmControlNow().time().minute() < 30;
      QDateTime lastReload;
      if (readers && reload(*readers, log)) lastReload = ArmControlNow();
      else lastReload = ArmControlNow();
      log.WriteLine("entering main loop...");
      while (running()) {
        if (!pause()) break;
        const QDateTime now = ArmControlNow();
        // Integer division counts whole minutes: with reloadAfterMinutes 9, 599 seconds give 9 and
        // no reload, 600 seconds give 10 and reload.
        if (lastReload.secsTo(now) / 60 > settings.reloadAfterMinutes) {
          if (readers) reload(*readers, log);
          lastReload = now;
        }
        const bool h = now.time().minute() < 30;
        bool fire = false;
        if (h && halfHourFlag) {
          halfHourFlag = false;
          fire = true;
        } else if (!h && !halfHourFlag) {
          halfHourFlag = true;
          fire = true;
        }
        if (fire) ArmControlMap().checkNotArmed(now);
        const int slot = now.time().second() / 10;
        if (slot != tenSecondSlot) {
          tenSecondSlot = slot;
          ArmControlMap().checkOvertime(now);
        }
      }
      log.WriteLine("leaving main loop...");
    }
  } catch (const std::exception& e) {
    // An exception ends the loop but still reaches the cleanup below, so the sink is removed and
    // g_running cleared.
    log.WriteLine(QString("exception: ") + e.what());
  } catch (...) {
    log.WriteLine("exception: unknown");
  }
  // The sink holds references to conn and log, which live only in this function, so it must be
  // cleared before conn is destroyed.
  ArmControlMap().setAlarmSink({});
  conn.reset();
  g_running = false;
}

bool TArmControlThread::start(const TArmControlSettings& settings) {
  std::lock_guard g(g_threadLock);
  if (g_running) return true;
  // A finished thread is still joinable; it must be joined before g_thread is assigned, since
  // assigning to a joinable std::thread terminates the program.
  if (g_thread.joinable()) g_thread.join();
  // With settings.stop the child signal hangs under it; with only a running condition it has no
  // parent, so only stop() or that condition ends the thread; otherwise it hangs under the
  // server's signal.
  const TStopSignal* parent = settings.stop ? settings.stop : settings.running ? nullptr : &ServerStopSignal();
  g_stop = std::make_unique<TStopSignal>(parent);
  g_running = true;
  g_thread = std::thread([settings, stop = g_stop.get()] { run(settings, *stop); });
  return true;
}

void TArmControlThread::stop() {
  std::lock_guard g(g_threadLock);
  // Raises and joins under the lock, so a concurrent start() waits until the old thread has ended.
  if (g_stop) g_stop->raise();
  if (g_thread.joinable()) g_thread.join();
}

bool TArmControlThread::isRunning() { return g_running; }

void RegisterArmControlWorker() {
  InstallArmControlListener();
  RegisterStartupHook(
      StartupStep::ArmSchedule, "ScheduleControl",
      [](TStartupContext& ctx) {
        ArmControlEnabled = ctx.setup.enableArmControl;
        // When disabled the hook reports success without starting the thread.
        if (!ArmControlEnabled) return true;
        TArmControlSettings settings;
        settings.stop = ctx.stop;
        return TArmControlThread::start(settings);
      },
      ShutdownStep::AfterClose, [] { TArmControlThread::stop(); });
}
