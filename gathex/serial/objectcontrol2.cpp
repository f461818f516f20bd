/*
 * Runs the type 23 station, which test-calls objects that lost their GPRS link, driven by the
 * shared GPRS-silence list. The list is rebuilt from the database once, and then each pass takes
 * the first due entry whose object is under observation, reads its SIM number and calls it up to
 * three times. The outcome goes back on the list along with the previous result. As a result, a
 * lost object raises event code 1 only on its first failure, and each success stores code 3.
 * Objects that have meanwhile reconnected over GPRS are not put back.
 */
#include "gathex/serial/objectcontrol2.h"

#include <exception>

#include "gathex/intake/intakeobjects.h"
#include "gathex/net/objconnectionmgr.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/serial/serialtext.h"
#include "shared/db/dbcodes.h"
#include "shared/db/dbconnection.h"

namespace {

constexpr int kAttempts = 3;
// This figure appears only in the log message; the actual pause is m_attemptPauseMs.
constexpr int kAttemptPauseLoggedSec = 30;

// A query failure or a missing row counts as not under observation.
bool underObservation(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!conn.open(QStringLiteral("select id_obs from obj where id=:id"), {{QStringLiteral("id"), objectId}}, &it)) {
    WriteRoutineError(log, QStringLiteral("getVistrelAlarm"), conn.lastError());
    return false;
  }
  return it.next() && it.getInt(QStringLiteral("id_obs")) == 1;
}

QString simNumber(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!conn.open(QStringLiteral("select s17 from obj where id=:id"), {{QStringLiteral("id"), objectId}}, &it)) {
    WriteRoutineError(log, QStringLiteral("getVistrelAlarm"), conn.lastError());
    return {};
  }
  // An empty result, from a failed query or a missing row, makes work skip the object.
  return it.next() ? it.getString(QStringLiteral("s17")).trimmed() : QString();
}

}  // namespace

bool RebuildGprsControlList(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                            const std::function<bool(int)>& connected, const QDateTime& now) {
  TIterator it;
  if (!conn.open(QStringLiteral("select id, d_online as D, GPRS_TTW as T from obj "
                                "where GPRS_TTW > 0 and id_obs = 1 and id > 0 and id <> 9999"),
                 {}, &it)) {
    WriteRoutineError(log, QStringLiteral("RebuildGprsControlList"), conn.lastError());
    return false;
  }
  while (it.next()) {
    const int id = it.getInt(QStringLiteral("id"));
    // Objects connected now, and objects that already have an active entry, are left alone; an
    // empty connected callback skips this test.
    if (connected && connected(id)) continue;
    if (const auto e = list.entry(id); e && e->active) continue;
    const QDateTime online = it.getDateTime(QStringLiteral("D"));
    // Due the GPRS wait after the last online time: d_online 10:00 with T 15 gives 10:15. Without
    // d_online the object is due at once.
    const QDateTime due = online.isValid() ? online.addSecs(60LL * it.getInt(QStringLiteral("T"))) : now;
    // New entries start with the last result marked passed, so a first failed test raises the
    // event.
    list.add(id, true, true, due);
  }
  return true;
}

TObjectControl2::TObjectControl2(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TModemStationThread(settings, serverStop, parent) {
  m_periodMinutes = m_settings.values.number(QStringLiteral("PeriodTimeout"), 60);
  m_list = &GprsSilenceList();
  m_connected = [](int id) { return ConnectedObjects().isConnected(id); };
  // From now on the terminal servers' entries belong to this station.
  GprsObjectControlInUse.store(true);
}

bool TObjectControl2::takeDue(int* objectId, bool* lastPassed) {
  log().WriteLine(QStringLiteral("BEGIN: getVistrelAlarm"));
  bool found = false;
  const QList<int> due = m_list->dueActive(QDateTime::currentDateTime());
  // Stops at the first due id that is under observation and can be taken; due ids not under
  // observation stay on the list as they are.
  for (int i = 0; i < due.size() && !found; ++i) {
    if (!underObservation(*m_db, log(), due[i])) continue;
    TDateTimeClass entry;
    if (!m_list->take(due[i], &entry)) continue;  // the object came back meanwhile
    log().WriteLine(QStringLiteral("Index = ") + QString::number(i));
    *objectId = due[i];
    *lastPassed = entry.lastTestPassed;
    found = true;
  }
  log().WriteLine(QStringLiteral("END: getVistrelAlarm"));
  return found;
}

void TObjectControl2::work() {
  while (!Terminated()) {
    try {
      if (!m_port || PortLost(*m_port)) return;
      // Unlike type 8, the pass goes on even when the modem is not registered.
      if (ensureNetwork()) alive();
      if (!m_db) return;
      // Retried on every pass until the rebuild succeeds once.
      if (!m_rebuilt) m_rebuilt = RebuildGprsControlList(*m_db, log(), *m_list, m_connected,
                                                         QDateTime::currentDateTime());
      int objectId = 0;
      bool lastPassed = false;
      if (!takeDue(&objectId, &lastPassed)) {
        pause(m_nothingDueMs);
        continue;
      }
      const QString phone = simNumber(*m_db, log(), objectId);
      log().WriteLine(QStringLiteral("Получили номер объекта для тестирования: ") + QString::number(objectId) +
                      QStringLiteral(" (") + phone + QLatin1Char(')'));
      if (phone.isEmpty()) {
        log().WriteLine(QStringLiteral("Номер SIM не задан, пропускаем тестирование объекта"));
        // An object without a SIM number is marked tested and is not put back on the list.
        MyUpdateObjectToControl(*m_db, log(), objectId, true);
        continue;
      }
      testObject(objectId, phone, lastPassed);
    } catch (const std::exception& e) {
      log().WriteErrorFrom(QStringLiteral("ObjectControl2 thread: ") + OneLine(QString::fromUtf8(e.what())),
                           QStringLiteral("TObjectControl2"));
    }
  }
}

void TObjectControl2::testObject(int objectId, const QString& phone, bool lastPassed) {
  const QString port = m_settings.comm.port;
  JournalTestStep(*m_db, log(), kOprTestStarted, phone, objectId, port);
  bool passed = false;
  for (int attempt = 0; attempt < kAttempts && !Terminated(); ++attempt) {
    TModemLine line = modemLine();
    passed = TestCall(line, *m_db, phone, objectId, port, m_call, true);
    if (passed) break;
    log().WriteLine(QStringLiteral("Пауза между попытками контроля одного объекта, секунд: ") +
                    QString::number(kAttemptPauseLoggedSec));
    if (!pause(m_attemptPauseMs)) break;
    if (ensureNetwork()) alive();
  }
  if (Terminated()) {
    // Not tested to the end: it stays due for the next start of the station.
    m_list->addIfAbsent(objectId, true, lastPassed, QDateTime::currentDateTime());
    return;
  }
  // A reconnected object keeps its previous result and raises nothing. Otherwise, trace: a rebuilt
  // entry marked passed fails, raises code 1 and is stored as failed; the next failure raises
  // nothing; a pass stores code 3 and marks it passed again.
  bool result = lastPassed;
  if (!m_connected(objectId)) {
    if (passed) {
      log().WriteLine(QStringLiteral("Успешно протестировали объект"));
      StoreUnreachableEvent(*m_db, log(), objectId, 3, port, phone);
    } else {
      log().WriteLine(QStringLiteral("Объект не прошел тест"));
      if (lastPassed) StoreUnreachableEvent(*m_db, log(), objectId, 1, port, phone);
    }
    result = passed;
  }
  // Put back for a re-test after the period (60 minutes puts it an hour ahead), but only while it
  // is still disconnected and the period is at least one minute.
  if (!m_connected(objectId) && m_periodMinutes >= 1)
    m_list->add(objectId, GprsObjectControlInUse.load(), result,
                QDateTime::currentDateTime().addSecs(60LL * m_periodMinutes));
}
