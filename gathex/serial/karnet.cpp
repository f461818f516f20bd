/*
 * Reads lines from a tracker receiver on a serial port and writes what they say to the database.
 * work() waits for each CRLF-ended line, skips the receiver's test line and passes the rest to
 * process(). process() finds the object by tracker id, refreshes its online time, stores a Contact
 * ID event for the state unless a matching one is recent, and writes the position into the object
 * row and a history record. Parse failures leave process() as exceptions, which work() logs before
 * reading on.
 */
#include "gathex/serial/karnet.h"

#include <stdexcept>

#include "gathex/intake/contactid.h"
#include "gathex/serial/comportworker.h"
#include "gathex/serial/karnetline.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/stationevent.h"

namespace {
const QString kObjectSql = QStringLiteral("select id from obj where s28=:key");
const QString kOnlineSql = QStringLiteral("update obj set d_online=current_timestamp where id=:id;");
const QString kPositionSql = QStringLiteral(
    "update obj set\nLAT=:LAT,\nLON=:LON,\nPOINT_DATE=:PDATE,\nS23=:NM,\nFIX_GPS=:FGPS\nwhere (ID=:id_obj)");
const QString kRecentSql = QStringLiteral(
    "select id from sgn\nwhere ( (sgn.id_obj = :id) and (sgn.id_mes = :idm) and (sgn.sdate >= :d))");
const QString kRecordSql = QStringLiteral(
    "insert into RECORDS(ID_OBJ,REC_DATE,RID,REC_TYPE,LAT,LON,SPD) "
    "values (:ID_OBJ,:REC_DATE,:RID,:REC_TYPE,:lat,:lon,:SPD)");
constexpr int kLineWaitMs = 30000;
constexpr int kRetryPauseMs = 10500;
}  // namespace

TKarnet::TKarnet(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TComStationThread(settings, serverStop, parent) {
  bool ok = false;
  const int t = settings.values.text(QStringLiteral("etEvTOut")).trimmed().toInt(&ok);
  // A value that is not a whole number gives 7 seconds; 0 or a negative number is kept and turns
  // the recent-event check off, so every state event is stored.
  m_eventTimeout = ok ? t : 7;
}

void TKarnet::work() {
  TComPortWorker worker(m_port.get(), false, false, false, &log(), &stopSignal());
  while (!Terminated()) {
    // A missing or lost port ends work() after logging; this loop does not reopen the port itself.
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           className());
      return;
    }
    log().WriteLine(QStringLiteral("BEGIN: Ждем 30 секунд посылку от Альтоника-Карнет"));
    QByteArray received;
    // A 30 s timeout goes back to the loop head, which rechecks the stop and the port; timeouts
    // are neither counted nor reported as alive.
    if (!worker.WaitFor(received, QByteArrayLiteral("\r\n"), kLineWaitMs)) continue;
    log().WriteLine(QStringLiteral("<<<<:") + VisibleText(received));
    // Each byte becomes one character, so a line that is not ASCII still reaches the parser
    // without a decoding failure.
    const QString line = QString::fromLatin1(received);
    if (line.contains(kKarnetTestMark)) {
      log().WriteLine(QStringLiteral("Тестовая посылка"));
    } else {
      // A line that fails to parse is logged and dropped, and it is still counted below.
      try {
        process(line);
      } catch (const std::exception& e) {
        log().WriteErrorFrom(QStringLiteral("Ошибка при расшифровке сообщения: ") + OneLine(QString::fromUtf8(e.what())),
                             QStringLiteral("TKarnet.Execute"));
      }
    }
    ++m_lines;
    alive();
  }
}

int TKarnet::findObject(const QString& tracker) {
  TIterator rows;
  if (!m_db->open(kObjectSql, {{QStringLiteral("key"), tracker}}, &rows)) {
    log().WriteErrorFrom(m_db->lastError(), QStringLiteral("TKarnet.Execute"));
    return -1;
  }
  // The first row with a non-null id wins; a failed query and no match both give -1, which
  // process() treats as a foreign tracker.
  while (rows.next())
    if (!rows.isNull(QStringLiteral("id"))) return rows.getInt(QStringLiteral("id"));
  return -1;
}

void TKarnet::updateOnlineDate(int object) {
  log().WriteLine(QStringLiteral("TOBJTable.UpdateOnlineDate(Begin)"));
  // At most two tries, each in its own transaction that rolls back when it leaves scope
  // uncommitted. After a first failure the method waits 10.5 s, and if that pause is cut short the
  // second try is skipped. A second failure is only logged.
  for (int attempt = 0; attempt < 2; ++attempt) {
    TDBTransaction tx(*m_db);
    if (tx.started() && m_db->exec(kOnlineSql, {{QStringLiteral("id"), object}}) && tx.commit()) break;
    log().WriteErrorFrom(m_db->lastError(), QStringLiteral("MyUpdateOnlineDate"));
    if (attempt == 0 && !pause(kRetryPauseMs)) break;
  }
  log().WriteLine(QStringLiteral("TOBJTable.UpdateOnlineDate(End)"));
}

bool TKarnet::recentEvent(int object, int message) {
  if (m_eventTimeout <= 0) return false;
  // With the default 7 s, a line arriving at time T matches rows of the same object and message
  // dated T minus 7 s or later.
  const QDateTime since = QDateTime::currentDateTime().addSecs(-m_eventTimeout);
  TIterator rows;
  if (!m_db->open(kRecentSql,
                  {{QStringLiteral("id"), object}, {QStringLiteral("idm"), message}, {QStringLiteral("d"), since}},
                  &rows)) {
    log().WriteErrorFrom(m_db->lastError(), QStringLiteral("TKarnet.Execute"));
    // A failed query counts as no recent event, so the event is stored rather than lost.
    return false;
  }
  return rows.next();
}

void TKarnet::updatePosition(int object, const TKarnetPosition& p) {
  TDBTransaction tx(*m_db);
  // The sentence carries the current UTC time and speed 0, since the line holds no speed; it goes
  // into S23 beside the raw ddmm.hh values.
  const QString sentence = KarnetRmcSentence(QDateTime::currentDateTimeUtc(), p, 0);
  if (!tx.started() ||
      !m_db->exec(kPositionSql, {{QStringLiteral("LAT"), p.lat},
                                 {QStringLiteral("LON"), p.lon},
                                 {QStringLiteral("PDATE"), QDateTime::currentDateTime()},
                                 {QStringLiteral("NM"), sentence},
                                 {QStringLiteral("FGPS"), 1},
                                 {QStringLiteral("id_obj"), object}}) ||
      !tx.commit())
    log().WriteErrorFrom(m_db->lastError(), QStringLiteral("TKarnet.Execute"));
}

bool TKarnet::saveHistoryRec(int object, const TKarnetPosition& p) {
  log().WriteLine(QStringLiteral("saveHistoryRec (Begin)"));
  TDBTransaction tx(*m_db);
  const QDateTime recDate = QDateTime::currentDateTimeUtc();
  bool ok = tx.started();
  if (ok) {
    log().WriteLine(QStringLiteral("TRECORDSTable.addRecord(Begin)"));
    // REC_DATE is rebuilt from the UTC date and time alone, so the row gets the UTC clock reading
    // without the zone that recDate carries.
    ok = m_db->exec(kRecordSql, {{QStringLiteral("ID_OBJ"), object},
                                 {QStringLiteral("REC_DATE"), QDateTime(recDate.date(), recDate.time())},
                                 {QStringLiteral("RID"), 1},
                                 {QStringLiteral("REC_TYPE"), 0},
                                 {QStringLiteral("lat"), p.lat},
                                 {QStringLiteral("lon"), p.lon},
                                 {QStringLiteral("SPD"), 0.0}});
    if (ok)
      log().WriteLine(QStringLiteral("Record: ID=%1, ObjID=%2, RDate:%3, RID=1, Type=0")
                          .arg(m_db->lastInsertId())
                          .arg(object)
                          .arg(recDate.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    log().WriteLine(QStringLiteral("TRECORDSTable.addRecord(End)"));
  }
  // The commit runs only after a successful insert; a failed start, insert or commit all end in
  // the rollback branch and return false.
  if (ok) ok = tx.commit();
  if (!ok) {
    log().WriteLine(QStringLiteral("Exception ") + m_db->lastError());
    log().WriteLine(QStringLiteral("Roll Start"));
    // The guard rolls back as it goes.
  }
  log().WriteLine(ok ? QStringLiteral("saveHistoryRec (End)") : QStringLiteral("Roll Ended "));
  return ok;
}

void TKarnet::process(const QString& received) {
  const QString line = received.trimmed();
  const int object = findObject(KarnetTrackerId(line));
  if (object < 0) return;  // no tracker of ours
  // The online time is refreshed before the state is checked, so even a line with a bad state or
  // position marks the tracker as heard.
  updateOnlineDate(object);
  int state = 0;
  if (!KarnetState(line, &state))
    throw std::runtime_error(("неверное состояние: " + line.left(2)).toStdString());
  // The message splits into event code and qualifier: 4023 gives event 402 and qualifier 3. A
  // state whose entry is 0 stores no event.
  if (const int m = KarnetStateMessage(state); m != 0 && !recentEvent(object, m)) {
    const QString text = BuildContactIdText(object, m / 10, m % 10, 0, 0);
    if (!StoreStationEvent(m_db.get(), log(), text, m_settings.comm.port))
      log().WriteErrorFrom(QStringLiteral("событие не записано: ") + text, className());
  }
  TKarnetPosition p;
  QString error;
  if (!KarnetPositionOf(line, &p, &error)) throw std::runtime_error(error.toStdString());
  // A zero latitude or longitude skips the position, but the online time and any event are already
  // stored by then.
  if (p.lat == 0 || p.lon == 0) return;
  updatePosition(object, p);
  saveHistoryRec(object, p);
}
