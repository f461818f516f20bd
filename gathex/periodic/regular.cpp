/*
 * Runs the periodic thread. start opens it, and execute retries the database session until it
 * opens or a stop is raised. It then seeds the GPRS silence list, releases overdue held events,
 * and repeats cycle until the stop signal. Each cycle logs memory and connection figures and
 * stamps the server's online time. It also stores supervision events, runs the autotest, raises
 * the GPRS-silence alarms, releases held events, and runs archive passes. A short cycle is padded
 * with pauses and further archive passes up to the pacing time. All waits go through the thread's
 * own stop signal, so stop ends a pause at once.
 */
#include "gathex/periodic/regular.h"

#include <exception>

#include "gathex/periodic/autotest.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/intake/heldevents.h"
#include "gathex/intake/intake.h"
#include "gathex/core/messageids.h"
#include "gathex/periodic/procmemory.h"
#include "shared/db/dbconnection.h"
#include "shared/db/session.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"
#include "shared/text/utf8text.h"

QString FormatUptime(qint64 seconds) {
  // A negative span, such as a clock set back, shows as zero.
  if (seconds < 0) seconds = 0;
  const qint64 days = seconds / 86400;
  QString text = days > 0 ? QString::number(days) + Utf8Text("д ") : QString();
  // Hours are taken modulo 24 because whole days are shown in front.
  return text + QString::asprintf("%.2d:%.2d:%.2d", int(seconds / 3600 % 24),
                                  int(seconds / 60 % 60), int(seconds % 60));
}

TRegular::TRegular(TRegularSettings settings, TRegularHooks hooks, TGprsSilenceList& silence)
    : m_settings(std::move(settings)), m_hooks(std::move(hooks)), m_silence(silence) {}

TRegular::~TRegular() { stop(); }

void TRegular::start() {
  // A running thread is not started again. After stop has joined it, start can run a new one.
  if (m_thread.joinable()) return;
  // Each start gets a new signal, chained under the server's signal when one is given.
  m_stop = std::make_unique<TStopSignal>(m_settings.stop);
  m_finished = false;
  m_thread = std::thread([this]() { execute(); });
}

void TRegular::stop() {
  // m_stop is still empty when the thread never started.
  if (m_stop) m_stop->raise();
  if (m_thread.joinable()) m_thread.join();
}

QDateTime TRegular::now() const {
  return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTime();
}

void TRegular::stampOnline(TDBConnection& conn, TLogger& log) {
  TDBTransaction tr(conn);
  // Row 9999 of obj holds the server's online time in d1. A failed start, update or commit is
  // logged in both forms.
  if (tr.started() && conn.exec(Utf8Text("update obj set d1=current_timestamp where id=9999")) &&
      tr.commit())
    return;
  WriteRoutineError(log, Utf8Text("MyUpdateServerOnlineInDataBase"), conn.lastError());
  log.WriteLine(Utf8Text("-> Ошибка выполнения: MyUpdateServerOnlineInDataBase"));
}

void TRegular::releaseHeld(TDBConnection& conn, TLogger& log) {
  // A negative count means the release failed.
  const int released = ReleaseDueHeldEvents(conn, log, now());
  if (released > 0) log.WriteLine(QStringLiteral("held events released: %1").arg(released));
  if (released < 0) log.WriteLine(Utf8Text("held events: release failed, tried again next pass"));
}

void TRegular::cycle(TDBConnection& conn, TLogger& log, TArcCopy& arc,
                     const QDateTime& cycleStart) {
  log.WriteLine(Utf8Text("*"));
  TProcessMemory mem;
  if (ReadProcessMemory(&mem))
    log.WriteLine(QString::asprintf("Memory stat: working set = %.1fMb, pagefile = %.1fMb, total = %.1fMb",
                                    mem.workingSet / kMemoryMb, mem.pagefile / kMemoryMb,
                                    (mem.workingSet + mem.pagefile) / kMemoryMb));
  // Without the hook, every figure shows 0.
  const TConnectionFigures fig = m_hooks.figures ? m_hooks.figures() : TConnectionFigures();
  log.WriteLine(QString::asprintf("Vistrel5 threads = %d, Vistrel5RT threads = %d; Vistrel5 login fail = %d",
                                  fig.vistrel5, fig.vistrel, fig.loginFailures));
  log.WriteLine(QString::asprintf("SocketClosed = %d, TimeOutClosed = %d", fig.socketClosed,
                                  fig.timeOutClosed));

  // The stamp is read back and logged as TEST, and an empty stamp is logged when the row is
  // missing.
  stampOnline(conn, log);
  TIterator it;
  if (conn.open(Utf8Text("select d1 from obj where id=9999"), {}, &it)) {
    log.WriteLine(Utf8Text("TEST: ") + (it.next() ? LogStampText(it.getDateTime(Utf8Text("d1"))) : QString()));
  } else {
    WriteRoutineError(log, Utf8Text("MyGetServerOnlineInDataBase"), conn.lastError());
    log.WriteLine(Utf8Text("-> Ошибка выполнения: GetServerOnlineInDataBase"));
  }

  if (m_hooks.supervision) {
    const QVector<TSupervisionEvent> events = m_hooks.supervision(log);
    // Events are written grouped by message id in this fixed order: all hung ones first, then
    // recovered ones, and so on. Events with other ids are ignored.
    for (int id : {kWorkerHung, kWorkerRecovered, kWorkerGsmFault, kWorkerGsmRestored})
      for (const TSupervisionEvent& ev : events)
        if (ev.messageId == id)
          MyWriteEventToDataBase(conn, log, ev.name, QString(), QString(), id, kServerObjectId);
  }

  log.WriteLine(Utf8Text("autotest checking: enter"));
  if (m_settings.autoTest)
    MyTestAutoTest(conn, log, m_settings.autoPeriodMinutes, now(), m_hooks.markAutotestFailed);
  log.WriteLine(Utf8Text("autotest checking: leave"));

  log.WriteLine(Utf8Text("UPTIME: ") + FormatUptime(m_started.secsTo(now())));
  stampOnline(conn, log);

  log.WriteLine(Utf8Text("TRegular.checkObjects(): enter"));
  // The result is not checked here; failed alarms come back through the list itself.
  addAlarmsToDBfromList(conn, log, m_silence, now(), m_settings.repeatGprsAlarm);
  log.WriteLine(Utf8Text("TRegular.checkObjects(): leave"));

  releaseHeld(conn, log);

  if (m_settings.writeArc) {
    log.WriteLine(Utf8Text("Arc.start(): enter"));
    arc.pass(now());
  }
  // For example, with pacingSeconds 5 and a cycle of 2 s, there are 2×5+1−4 = 7 pauses of 500 ms.
  // Each is followed by an archive pass, so the cycle lasts about 5.5 s; a cycle of 0 s gets 11
  // pauses.
  const qint64 e = cycleStart.secsTo(now());
  if (e < m_settings.pacingSeconds) {
    const qint64 steps = 2 * m_settings.pacingSeconds + 1 - 2 * e;
    for (qint64 i = 0; i < steps; ++i) {
      // A raised stop ends the pacing at once.
      if (!pause(m_settings.pacingPauseMs)) break;
      if (m_settings.writeArc) arc.pass(now());
    }
  }
  if (m_settings.writeArc) log.WriteLine(Utf8Text("Arc.start(): leave"));
}

void TRegular::execute() {
  m_started = now();
  std::unique_ptr<TLogger> ownLog;
  if (!m_settings.logPath.isEmpty()) ownLog = std::make_unique<TLogger>(m_settings.logPath);
  TLogger& log = ownLog ? *ownLog : DummyLogger();
  log.WriteLine(m_settings.caption);

  std::unique_ptr<TDBConnection> conn;
  // Session openings are retried every sessionRetryMs until one succeeds or the thread is stopped.
  while (keepGoing()) {
    const bool open = m_settings.db ? MyCreateDataBaseForThread(conn, log, *m_settings.db)
                                    : MyCreateDataBaseForThread(conn, log);
    if (open) break;
    pause(m_settings.sessionRetryMs);
  }
  // conn can be empty or closed when the thread was stopped before a session opened; the thread
  // then ends at once.
  if (conn && conn->isConnected()) {
    TArcCopy arc(*conn, log, m_settings.arcLimits);
    fillListWAlarms(*conn, log, m_silence, now());
    // Held entry-delay events whose time passed while the server was down go out first.
    releaseHeld(*conn, log);
    QDateTime cycleStart = now();
    while (keepGoing()) {
      try {
        cycle(*conn, log, arc, cycleStart);
        // Only cycles that finish without an exception are counted.
        ++m_cycles;
      } catch (const std::exception& e) {
        log.WriteErrorFrom(QString::fromStdString(e.what()), Utf8Text("Regular"));
        // After an exception the thread waits a second, so a failure that repeats at once does not
        // spin.
        pause(1000);
      } catch (...) {
        log.WriteErrorFrom(Utf8Text("unknown error"), Utf8Text("Regular"));
        pause(1000);
      }
      // The next cycle's pacing is measured from here, after the previous cycle's pauses.
      cycleStart = now();
    }
  }
  if (conn) MyFreeDataBaseForThread(conn, log);
  log.WriteLine(Utf8Text("Поток завершил работу"));
  // Set last, so running() turns false only after the session has been freed.
  m_finished = true;
}
