#include "gathex/intake/intake.h"

#include "gathex/health/metrics.h"

#include <exception>
#include <QSet>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/intakesms.h"
#include "gathex/core/messageids.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"

// Whether prepareEvent creates an object that the look-up did not find; it is read on every event,
// so a change applies from the next one.
std::atomic<bool> IntakeAutoCreateObjects{false};
std::atomic<int> IntakeAutoCreateDelay{0};

namespace {

// Source names for error lines: the first for the Contact ID intake, the second for the direct
// writer.
const QString kIntake = QStringLiteral("MyAddConactIDToDataBase");
const QString kDirect = QStringLiteral("MyWriteEventToDataBase");

// Dictionary row of a message; a missing row reads as zeros.
struct MesRow {
  // True when the row exists; a missing row keeps every field zero, so gen is not 1 and the event
  // is skipped.
  bool found = false;
  // convert 1 keeps the raw receiver line in Str2; any other value leaves Str2 empty.
  int convert = 0;
  // Only gen 1 stores the event at all.
  int gen = 0;
  // group 1 together with show 1 makes an alarm row for an object with id_obs 1.
  int group = 0;
  int show = 0;
  QString text;
};

// The row of the message and, in the same look-up, the row of -1 that stands in for unknown ids.
bool readMessage(TDBConnection& conn, int* messageId, MesRow* out) {
  TIterator it;
  // Both rows come from one query; the row whose id matches the request goes to own, the other one
  // (id -1) to fallback.
  if (!conn.open(QStringLiteral("select id, ID_CONVERT as x, ID_GEN as y, ID_MESGRP as z, "
                                "ID_SHOW as k, mes from mes where id in (:id_mes, -1)"),
                 {{QStringLiteral("id_mes"), *messageId}}, &it))
    return false;
  MesRow own, fallback;
  while (it.next()) {
    MesRow r;
    r.found = true;
    r.convert = it.getInt(QStringLiteral("x"));
    r.gen = it.getInt(QStringLiteral("y"));
    r.group = it.getInt(QStringLiteral("z"));
    r.show = it.getInt(QStringLiteral("k"));
    r.text = it.getString(QStringLiteral("mes"));
    (it.getInt(QStringLiteral("id")) == *messageId ? own : fallback) = r;
  }
  if (!own.found) *messageId = -1;
  *out = own.found ? own : fallback;
  return true;
}

// What the intake needs of the object: whether it exists, id_obs, the SMS phones, and the zone
// or person row of the event (one look-up).
struct ObjRow {
  bool found = false;
  int idObs = 0;
  QString phones[3];
  int groups[3] = {0, 0, 0};
  int keyRow = -1;
};

// The one-row derived table with a left join always yields one result row, so a missing object
// still gives key_row and null object columns.
bool readObject(TDBConnection& conn, int objectId, bool personKey, int key, ObjRow* out) {
  const QString keyTable = personKey ? QStringLiteral("ppl") : QStringLiteral("zon");
  TIterator it;
  if (!conn.open(QStringLiteral("select o.id as oid, o.id_obs, o.s10, o.s11, o.s12, o.id_sms1, "
                                "o.id_sms2, o.id_sms3, (select min(id) from ") + keyTable +
                     QStringLiteral(" where (id_obj=:id_obj)and(id_key=:id_key)) as key_row "
                                    "from (select 1 as one) d left join obj o on o.id=:id_obj"),
                 {{QStringLiteral("id_obj"), objectId}, {QStringLiteral("id_key"), key}}, &it))
    return false;
  *out = ObjRow();
  if (!it.next()) return true;
  out->found = !it.isNull(QStringLiteral("oid"));
  out->idObs = it.getInt(QStringLiteral("id_obs"));
  const int keyRow = it.getInt(QStringLiteral("key_row"));
  // A key row id of 0 means none and is kept as -1.
  out->keyRow = keyRow == 0 ? -1 : keyRow;
  const char* phones[3] = {"s10", "s11", "s12"};
  const char* groups[3] = {"id_sms1", "id_sms2", "id_sms3"};
  for (int i = 0; i < 3; ++i) {
    out->phones[i] = it.getString(QLatin1String(phones[i])).trimmed();
    out->groups[i] = it.getInt(QLatin1String(groups[i]));
  }
  return true;
}

// Matched on the server's error text, ignoring case; only these two errors lead to a second
// attempt.
bool transientLockError(const QString& error) {
  return error.contains(QLatin1String("Deadlock"), Qt::CaseInsensitive) ||
         error.contains(QLatin1String("Lock wait timeout"), Qt::CaseInsensitive);
}

// Runs the writes of one event in one transaction; a deadlock or lock time-out is tried once
// more, since the whole event is then simply written again.
bool inTransaction(TDBConnection& conn, const std::function<bool()>& writes) {
  // At most two attempts, each in a fresh transaction; any failure other than a lock error ends
  // the loop at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    TDBTransaction tr(conn);
    if (!tr.started()) return false;
    if (writes() && tr.commit()) return true;
    if (!transientLockError(conn.lastError())) return false;
  }
  return false;
}

// A write that failed: its error line with the database's reason, and false for the caller.
bool writeFailed(TLogger& log, const QString& error, const QString& source) {
  log.WriteErrorFrom(error, source);
  return false;
}

}  // namespace

TReceiverLine ReceiverLineOf(bool receiverLine, const QString& rawLine, const QString& comment,
                             TLogger& log) {
  TReceiverLine r;
  if (receiverLine) {
    // A blank line leaves both fields as initialised, without a log line.
    if (rawLine.trimmed().isEmpty()) return r;
    bool ok = false;
    const QString lineText = rawLine.mid(1, 2);
    const int line = lineText.size() == 2 && lineText.at(0).isDigit() && lineText.at(1).isDigit()
                         ? lineText.toInt(&ok)
                         : 0;
    if (ok) {
      r.line = line;
    } else {
      log.WriteLine(QStringLiteral("ОШИБКА! НЕ могу расшифровать посылку Surgard:") + rawLine);
      // An unreadable line number is logged and replaced by 7.
      r.line = 7;
    }
    const QChar c = rawLine.size() > 3 ? rawLine.at(3).toUpper() : QChar();
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      r.receiver = c.unicode() - '0';
    } else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
      r.receiver = 10 + (c.unicode() - 'A');
    } else {
      log.WriteLine(QStringLiteral("ОШИБКА! НЕ могу расшифровать посылку Surgard(2):") + rawLine);
      r.receiver = 0;
    }
    return r;
  }
  const int at = comment.indexOf(QLatin1String("COM"), 0, Qt::CaseInsensitive);
  if (at >= 0) {
    bool ok = false;
    // Up to 255 characters after "COM" are read; text that is not a number gives receiver 0.
    const int n = comment.mid(at + 3, 255).trimmed().toInt(&ok, 10);
    r.receiver = ok ? n : 0;
  }
  return r;
}

namespace {

// Everything the intake reads, in one look-up: the message's dictionary row and the stand-in
// row -1, the object, and the zone or person row of the event's zone field.
struct IntakeLookup {
  MesRow own, fallback;
  ObjRow object;
  int keyRow = -1;
};

// Every table is left-joined to a one-row derived table, so exactly one row comes back even when
// the message, the row -1 or the object are missing. A null id then marks that part as not found.
bool lookUp(TDBConnection& conn, int messageId, int objectId, int key, bool personKey,
            IntakeLookup* out) {
  TIterator it;
  if (!conn.openPrepared(QStringLiteral(
                     "select m.id as m_id, m.ID_CONVERT as m_x, m.ID_GEN as m_y, "
                     "m.ID_MESGRP as m_z, m.ID_SHOW as m_k, m.mes as m_mes, "
                     "f.id as f_id, f.ID_CONVERT as f_x, f.ID_GEN as f_y, f.ID_MESGRP as f_z, "
                     "f.ID_SHOW as f_k, f.mes as f_mes, "
                     "o.id as oid, o.id_obs, o.s10, o.s11, o.s12, o.id_sms1, o.id_sms2, o.id_sms3, "
                     "(select min(id) from ") +
                     (personKey ? QStringLiteral("ppl") : QStringLiteral("zon")) +
                     QStringLiteral(
                         " where (id_obj=:id_obj)and(id_key=:id_key)) as key_row "
                         "from (select 1 as one) d left join mes m on m.id=:id_mes "
                         "left join mes f on f.id=-1 left join obj o on o.id=:id_obj"),
                 {{QStringLiteral("id_mes"), messageId},
                  {QStringLiteral("id_obj"), objectId},
                  {QStringLiteral("id_key"), key}},
                 &it))
    return false;
  *out = IntakeLookup();
  if (!it.next()) return true;
  auto mes = [&](const char* prefix, MesRow* r) {
    const QString p = QLatin1String(prefix);
    r->found = !it.isNull(p + QStringLiteral("id"));
    r->convert = it.getInt(p + QStringLiteral("x"));
    r->gen = it.getInt(p + QStringLiteral("y"));
    r->group = it.getInt(p + QStringLiteral("z"));
    r->show = it.getInt(p + QStringLiteral("k"));
    r->text = it.getString(p + QStringLiteral("mes"));
  };
  mes("m_", &out->own);
  mes("f_", &out->fallback);
  out->object.found = !it.isNull(QStringLiteral("oid"));
  out->object.idObs = it.getInt(QStringLiteral("id_obs"));
  const char* phones[3] = {"s10", "s11", "s12"};
  const char* groups[3] = {"id_sms1", "id_sms2", "id_sms3"};
  for (int i = 0; i < 3; ++i) {
    out->object.phones[i] = it.getString(QLatin1String(phones[i])).trimmed();
    out->object.groups[i] = it.getInt(QLatin1String(groups[i]));
  }
  const int keyRow = it.getInt(QStringLiteral("key_row"));
  out->keyRow = keyRow == 0 ? -1 : keyRow;
  return true;
}

// The event code is the message id without its qualifier digit: 4011 gives 401, a person event;
// 1301 gives 130 and -1 gives 0, neither of them one.
bool isPersonEvent(int messageId) {
  const int eventCode = messageId / 10;
  return eventCode >= 400 && eventCode <= 409;
}

// The look-ups of several events in one statement: out[n] is what lookUp gives for texts[n].
bool lookUpMany(TDBConnection& conn, const QList<TContactIdFields>& fields,
                QList<IntakeLookup>* out) {
  // Each event becomes one literal select carrying its index n and its keys, and a union of them
  // is joined in one statement. Three events bind n_0 through p_2.
  TSqlParams params;
  QString keys;
  for (int n = 0; n < fields.size(); ++n) {
    const TContactIdFields& f = fields.at(n);
    const QString k = QString::number(n);
    params.insert(QStringLiteral("n_") + k, n);
    params.insert(QStringLiteral("m_") + k, f.messageId);
    params.insert(QStringLiteral("o_") + k, f.objectId);
    params.insert(QStringLiteral("z_") + k, f.zoneKey);
    // The person flag travels per row because the key table differs per event; the case expression
    // picks ppl or zon with it.
    params.insert(QStringLiteral("p_") + k, isPersonEvent(f.messageId) ? 1 : 0);
    keys += (n ? QStringLiteral(" union all select ") : QStringLiteral("select ")) +
            QStringLiteral(":n_%1 as n, :m_%1 as m, :o_%1 as o, :z_%1 as z, :p_%1 as p").arg(n);
  }
  TIterator it;
  if (!conn.open(QStringLiteral(
                     "select k.n, m.id as m_id, m.ID_CONVERT as m_x, m.ID_GEN as m_y, "
                     "m.ID_MESGRP as m_z, m.ID_SHOW as m_k, m.mes as m_mes, "
                     "f.id as f_id, f.ID_CONVERT as f_x, f.ID_GEN as f_y, f.ID_MESGRP as f_z, "
                     "f.ID_SHOW as f_k, f.mes as f_mes, "
                     "o.id as oid, o.id_obs, o.s10, o.s11, o.s12, o.id_sms1, o.id_sms2, o.id_sms3, "
                     "case when k.p = 1 then "
                     "(select min(id) from ppl where (id_obj=k.o)and(id_key=k.z)) else "
                     "(select min(id) from zon where (id_obj=k.o)and(id_key=k.z)) end as key_row "
                     "from (") + keys + QStringLiteral(
                     ") k left join mes m on m.id=k.m left join mes f on f.id=-1 "
                     "left join obj o on o.id=k.o order by k.n"),
                 params, &it))
    return false;
  *out = QList<IntakeLookup>(fields.size());
  // Rows are placed by their n, not by arrival order, and an n outside the list is ignored. An
  // event with no row keeps an empty IntakeLookup whose object is not found, so prepareEvent looks
  // it up again.
  while (it.next()) {
    const int n = it.getInt(QStringLiteral("n"));
    if (n < 0 || n >= fields.size()) continue;
    IntakeLookup& l = (*out)[n];
    auto mes = [&](const char* prefix, MesRow* r) {
      const QString p = QLatin1String(prefix);
      r->found = !it.isNull(p + QStringLiteral("id"));
      r->convert = it.getInt(p + QStringLiteral("x"));
      r->gen = it.getInt(p + QStringLiteral("y"));
      r->group = it.getInt(p + QStringLiteral("z"));
      r->show = it.getInt(p + QStringLiteral("k"));
      r->text = it.getString(p + QStringLiteral("mes"));
    };
    mes("m_", &l.own);
    mes("f_", &l.fallback);
    l.object.found = !it.isNull(QStringLiteral("oid"));
    l.object.idObs = it.getInt(QStringLiteral("id_obs"));
    const char* phones[3] = {"s10", "s11", "s12"};
    const char* groups[3] = {"id_sms1", "id_sms2", "id_sms3"};
    for (int i = 0; i < 3; ++i) {
      l.object.phones[i] = it.getString(QLatin1String(phones[i])).trimmed();
      l.object.groups[i] = it.getInt(QLatin1String(groups[i]));
    }
    const int keyRow = it.getInt(QStringLiteral("key_row"));
    l.keyRow = keyRow == 0 ? -1 : keyRow;
  }
  return true;
}

// The statements of one event: the event row, its alarm row, its SMS rows and the object's
// last-message time. They stand or fall together.
struct EventWrites {
  bool skip = false;  // the dictionary says the event is not stored
  // sgn or arc, chosen by the object's id_obs.
  QString table;
  bool alarm = false;
  // Values text for the smsout insert; its parameters are added to params.
  QString smsRows;
  bool touchD5 = false;
  // Named parameters shared by every statement of the event.
  TSqlParams params;
};

// SDATE is taken from the session variable that kEventTime sets, so the event row and its SMS rows
// carry the same server time.
QString eventInsert(const QString& table) {
  return QStringLiteral("insert into ") + table + QStringLiteral(
      " (ID_MES,ID_OBJ,SDATE,PHONE,PRIM,ID_PR,Str1,Str2,ID_PPL,ID_ZON,zona,razdel,comn,RID,"
      "REAL_DATE, RECEIVERN, LINEN ) values (:ID_MES,:ID_OBJ,@gx_event_time,:PHONE,:PRIM,"
      ":ID_PR,:Str,:Str2,:ID_PPL,:ID_ZON,:zona,:razdel,:comn,:RID,:REAL_DATE, :RECEIVERN, "
      ":LINEN )");
}

// The alarm row comes straight after the event row, so LAST_INSERT_ID() is the event's id.
const QString kAlarmInsert =
    QStringLiteral("insert into alarms (sgn_id, object_id) values(LAST_INSERT_ID(), :ID_OBJ)");
const QString kTouchD5 = QStringLiteral("update obj set d5=current_timestamp where id=:ID_OBJ");
const QString kEventTime = QStringLiteral("SET @gx_event_time = current_timestamp");

QString smsInsert(const QString& rows) {
  return QStringLiteral("insert into smsout(alarm_time,d1,d2,sms,phone,id_send,xuser,sendcount,"
                        "object_id,zone_num) values ") + rows;
}

// The writes as one compound statement (MariaDB), rolled back as a whole on any error. One
// round trip instead of six, and a statement the server keeps prepared, keep the intake close to
// the rate of a plain insert.
QString compoundWrites(const EventWrites& w) {
  // The exit handler rolls back and re-raises any error, so the caller's execPrepared fails and
  // its error decides whether to retry.
  QString sql = QStringLiteral(
      "BEGIN NOT ATOMIC "
      "DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END; "
      "START TRANSACTION; ") + kEventTime + QStringLiteral("; ") + eventInsert(w.table) +
      QStringLiteral("; ");
  if (w.alarm) sql += kAlarmInsert + QStringLiteral("; ");
  if (!w.smsRows.isEmpty()) sql += smsInsert(w.smsRows) + QStringLiteral("; ");
  if (w.touchD5) sql += kTouchD5 + QStringLiteral("; ");
  return sql + QStringLiteral("COMMIT; END");
}

// The same writes as separate prepared statements, for a transaction the caller holds open.
bool plainWrites(TDBConnection& conn, const EventWrites& w) {
  // Each statement runs only when the ones before it succeeded. The session time is set first
  // because the event and SMS inserts read it.
  return conn.execPrepared(kEventTime) && conn.execPrepared(eventInsert(w.table), w.params) &&
         (!w.alarm || conn.execPrepared(kAlarmInsert, w.params)) &&
         (w.smsRows.isEmpty() || conn.execPrepared(smsInsert(w.smsRows), w.params)) &&
         (!w.touchD5 || conn.execPrepared(kTouchD5, w.params));
}

// Resolves object, message, zone or person of an event and builds its writes. False (with the
// connection's error) only when a look-up failed.
bool prepareEvent(TDBConnection& conn, TLogger& log, const QString& contactId,
                  const QString& rawLine, int rid, bool receiverLine, const QDateTime& realDate,
                  const QString& comment, const QString& note, const QString& phone,
                  EventWrites* out, const IntakeLookup* prefetched = nullptr) {
  const TContactIdFields f = ParseContactId(contactId);
  int messageId = f.messageId;
  int objectId = f.objectId;
  // One look-up in the usual case; an unknown message, a missing object or an object
  // created now take one more. A look-up done for a whole batch serves unless the object was
  // missing then (an earlier event of the batch may have created it since).
  IntakeLookup look;
  // The key table is first chosen from the parsed message id; it may change once the dictionary
  // shows the message is unknown.
  bool personKey = isPersonEvent(messageId);
  if (prefetched && prefetched->object.found)
    look = *prefetched;
  else if (!lookUp(conn, messageId, objectId, f.zoneKey, personKey, &look))
    return false;
  if (!look.own.found) messageId = -1;
  const MesRow mes = look.own.found ? look.own : look.fallback;
  const bool alarmGroup = mes.group == 1;
  const bool shown = mes.show == 1;
  // An empty raw line also makes ReceiverLineOf keep its defaults for a receiver line.
  const QString raw = mes.convert == 1 ? rawLine : QString();
  // Events the dictionary does not generate are skipped before any object is created.
  if (mes.gen != 1) {
    out->skip = true;
    return true;
  }

  // An unknown message becomes -1, which is never a person event, so a 4011 that falls back to -1
  // has to be looked up again against zon instead of ppl.
  bool again = isPersonEvent(messageId) != personKey;
  personKey = isPersonEvent(messageId);
  if (!look.object.found) {
    // Inside the caller's transaction the object is created in it: a transaction of its own
    // would end the caller's (and commit what is not meant to be committed yet).
    if (!IntakeAutoCreateObjects ||
        !addObjToDB(conn, log, objectId, !conn.inTransaction(), QString()))
      objectId = -1;
    // The look-up is repeated in both cases, with the created object or with -1.
    again = true;
  }
  if (again && !lookUp(conn, messageId, objectId, f.zoneKey, personKey, &look)) return false;
  const ObjRow obj = look.object;
  const int keyRow = look.keyRow;
  const int idObs = obj.idObs;
  const TReceiverLine rl = ReceiverLineOf(receiverLine, raw, comment, log);
  // With object -1 the event row is written, but no SMS, alarm or d5 update.
  const bool realObject = objectId != -1;

  // id_obs 2 sends the event to arc with ID_PR 11; every other value sends it to sgn with ID_PR 1.
  out->table = idObs == 2 ? QStringLiteral("arc") : QStringLiteral("sgn");
  // Exactly one of ID_PPL and ID_ZON carries the key row, and the other gets -1, according to
  // personKey.
  out->params = TSqlParams{{QStringLiteral("ID_MES"), messageId},
                           {QStringLiteral("ID_OBJ"), objectId},
                           {QStringLiteral("PHONE"), phone},
                           {QStringLiteral("PRIM"), note},
                           {QStringLiteral("ID_PR"), idObs == 2 ? 11 : 1},
                           {QStringLiteral("Str"), contactId},
                           {QStringLiteral("Str2"), raw},
                           {QStringLiteral("ID_PPL"), personKey ? keyRow : -1},
                           {QStringLiteral("ID_ZON"), personKey ? -1 : keyRow},
                           {QStringLiteral("zona"), f.zoneColumn},
                           {QStringLiteral("razdel"), f.partition},
                           {QStringLiteral("comn"), comment},
                           {QStringLiteral("RID"), rid},
                           {QStringLiteral("REAL_DATE"), realDate},
                           {QStringLiteral("RECEIVERN"), rl.receiver},
                           {QStringLiteral("LINEN"), rl.line}};
  // SMS rows only for a real object other than the server's own with id_obs 1; their parameters
  // are added to the event's params.
  if (realObject && objectId != kServerObjectId && idObs == 1) {
    TSmsEvent ev;
    ev.objectId = objectId;
    ev.messageId = messageId;
    ev.zone = f.zoneColumn;
    ev.messageText = mes.text;
    ev.messageGroup = mes.group;
    for (int i = 0; i < 3; ++i) ev.phones[i] = {obj.phones[i], obj.groups[i]};
    out->smsRows = SmsRowsValues(ev, QStringLiteral("@gx_event_time"), &out->params);
  }
  out->alarm = realObject && alarmGroup && shown && idObs == 1;
  // d5 is updated for messages up to kLastD5Message, except the two radio supervision messages.
  out->touchD5 = realObject && messageId <= kLastD5Message && messageId != kMsgRadioSupervisionLost &&
                 messageId != kMsgRadioSupervisionRestored;
  return true;
}

}  // namespace

std::atomic<bool> IntakePlainTransactions{false};

bool MyAddConactIDToDataBase(TDBConnection& conn, TLogger& log, const QString& contactId,
                             const QString& rawLine, int rid, bool receiverLine,
                             const QDateTime& realDate, const QString& comment,
                             const QString& note, const QString& phone) {
  log.WriteLine(QStringLiteral("ACID event: ") + contactId);
  // The tally records one outcome per call: refused, skipped or stored.
  const GxMetrics::TEventTally tally;
  EventWrites w;
  if (!prepareEvent(conn, log, contactId, rawLine, rid, receiverLine, realDate, comment, note,
                    phone, &w)) {
    tally.refused();
    return writeFailed(log, conn.lastError(), kIntake);
  }
  if (w.skip) {
    tally.skipped();
    return true;
  }
  bool stored = false;
  // The compound statement carries its own transaction and is retried once on a lock error.
  // IntakePlainTransactions forces the separate statements even where the provider supports
  // compound ones.
  if (conn.provider().supportsCompoundStatements() && !IntakePlainTransactions) {
    const QString sql = compoundWrites(w);
    for (int attempt = 0; attempt < 2 && !stored; ++attempt) {
      stored = conn.execPrepared(sql, w.params);
      if (!stored && !transientLockError(conn.lastError())) break;
    }
  } else {
    stored = inTransaction(conn, [&] { return plainWrites(conn, w); });
  }
  if (!stored) {
    tally.refused();
    return writeFailed(log, conn.lastError(), kIntake);
  }
  tally.stored();
  return true;
}

// Uses plainWrites only, since the compound statement opens and commits a transaction of its own.
bool AddContactIdInTransaction(TDBConnection& conn, TLogger& log, const QString& contactId,
                               const QString& rawLine, int rid, bool receiverLine,
                               const QDateTime& realDate, const QString& comment,
                               const QString& note, const QString& phone) {
  log.WriteLine(QStringLiteral("ACID event: ") + contactId);
  // Counted when written: the caller's commit follows at once.
  const GxMetrics::TEventTally tally;
  EventWrites w;
  if (prepareEvent(conn, log, contactId, rawLine, rid, receiverLine, realDate, comment, note, phone,
                   &w) &&
      (w.skip || plainWrites(conn, w))) {
    w.skip ? tally.skipped() : tally.stored();
    return true;
  }
  tally.refused();
  return writeFailed(log, conn.lastError(), kIntake);
}

namespace {

// A run of events that share their statements: the event rows in one insert, the alarm rows in
// one insert (their event ids counted from the first id of the event insert), one update of the
// last-message times.
bool writeRun(TDBConnection& conn, const QList<EventWrites>& run, bool consecutiveIds) {
  // An empty run writes nothing, so callers can flush without checking.
  if (run.isEmpty()) return true;
  static const char* const kColumns[] = {"ID_MES", "ID_OBJ", "PHONE", "PRIM", "ID_PR", "Str",
                                         "Str2", "ID_PPL", "ID_ZON", "zona", "razdel", "comn",
                                         "RID", "REAL_DATE", "RECEIVERN", "LINEN"};
  TSqlParams params;
  QString values;
  for (int k = 0; k < run.size(); ++k) {
    const QString suffix = QStringLiteral("_%1").arg(k);
    QStringList row;
    for (const char* c : kColumns) {
      const QString name = QLatin1String(c) + suffix;
      // Each event's parameters are renamed with its index: event 2's ID_OBJ becomes ID_OBJ_2.
      params.insert(name, run.at(k).params.value(QLatin1String(c)));
      row << QLatin1Char(':') + name;
    }
    // SDATE is the third column: the server's time, as for a single event.
    row.insert(2, QStringLiteral("current_timestamp"));
    values += (k ? QStringLiteral(",(") : QStringLiteral("(")) + row.join(QLatin1Char(',')) +
              QLatin1Char(')');
  }
  if (!conn.exec(QStringLiteral("insert into sgn (ID_MES,ID_OBJ,SDATE,PHONE,PRIM,ID_PR,Str1,Str2,"
                                "ID_PPL,ID_ZON,zona,razdel,comn,RID,REAL_DATE,RECEIVERN,LINEN) "
                                "values ") + values,
                 params))
    return false;
  // With consecutive ids, event k of the run has id firstId + k: a run of three whose insert
  // reports 500 gets 500, 501 and 502.
  const qint64 firstId = conn.lastInsertId();
  TSqlParams alarmParams;
  QString alarms;
  QString d5;
  TSqlParams d5Params;
  QSet<int> touched;
  for (int k = 0; k < run.size(); ++k) {
    const EventWrites& w = run.at(k);
    const int objectId = w.params.value(QStringLiteral("ID_OBJ")).toInt();
    if (w.alarm) {
      if (!consecutiveIds) return false;  // never reached: such events do not share a run
      alarmParams.insert(QStringLiteral("s_%1").arg(k), firstId + k);
      alarmParams.insert(QStringLiteral("o_%1").arg(k), objectId);
      alarms += (alarms.isEmpty() ? QString() : QStringLiteral(",")) +
                QStringLiteral("(:s_%1,:o_%1)").arg(k);
    }
    // d5 is updated once per object, even when several events of the run touch it.
    if (w.touchD5 && !touched.contains(objectId)) {
      touched.insert(objectId);
      d5Params.insert(QStringLiteral("d_%1").arg(k), objectId);
      d5 += (d5.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral(":d_%1").arg(k);
    }
  }
  if (!alarms.isEmpty() &&
      !conn.exec(QStringLiteral("insert into alarms (sgn_id, object_id) values ") + alarms,
                 alarmParams))
    return false;
  if (!d5.isEmpty() &&
      !conn.exec(QStringLiteral("update obj set d5=current_timestamp where id in (") + d5 +
                     QLatin1Char(')'),
                 d5Params))
    return false;
  return true;
}

}  // namespace

// All look-ups run before any write, in chunks of 250 events per statement; looks[i] then belongs
// to events[i].
bool AddContactIdsInTransaction(TDBConnection& conn, TLogger& log,
                                const QList<TIntakeEvent>& events, bool consecutiveIds) {
  // What the events read, in one statement per chunk of them.
  constexpr int kLookupChunk = 250;
  QList<IntakeLookup> looks;
  for (int from = 0; from < events.size(); from += kLookupChunk) {
    QList<TContactIdFields> fields;
    for (int i = from; i < events.size() && i < from + kLookupChunk; ++i)
      fields.append(ParseContactId(events.at(i).contactId));
    QList<IntakeLookup> part;
    if (!lookUpMany(conn, fields, &part)) {
      log.WriteErrorFrom(conn.lastError(), kIntake);
      return false;
    }
    looks += part;
  }
  QList<EventWrites> run;
  for (int i = 0; i < events.size(); ++i) {
    const TIntakeEvent& e = events.at(i);
    // An event with a logger of its own logs there, and all others log to the caller's logger.
    TLogger& elog = e.log ? *e.log : log;
    elog.WriteLine(QStringLiteral("ACID event: ") + e.contactId);
    EventWrites w;
    if (!prepareEvent(conn, elog, e.contactId, e.rawLine, e.rid, e.receiverLine, e.realDate,
                      e.comment, e.note, e.phone, &w, &looks.at(i))) {
      elog.WriteErrorFrom(conn.lastError(), kIntake);
      return false;
    }
    if (w.skip) continue;
    // Only rows whose ids need not be known one by one share a statement: the event row of sgn
    // and its alarm row (when ids of one insert are consecutive).
    if (w.table == QLatin1String("sgn") && w.smsRows.isEmpty() && (consecutiveIds || !w.alarm)) {
      run.append(w);
      continue;
    }
    // Written on its own, after the run before it, so that ids keep the order of arrival.
    if (!writeRun(conn, run, consecutiveIds) || !plainWrites(conn, w)) {
      elog.WriteErrorFrom(conn.lastError(), kIntake);
      return false;
    }
    // The run is cleared only after it was written, ahead of the event that broke it.
    run.clear();
  }
  // The last run is written after the loop.
  if (!writeRun(conn, run, consecutiveIds)) {
    log.WriteErrorFrom(conn.lastError(), kIntake);
    return false;
  }
  return true;
}

namespace {

// The direct event write, in a transaction of its own or inside the caller's.
bool writeEvent(TDBConnection& conn, TLogger& log, const QString& comment, const QString& phone,
                const QString& note, int messageId, int objectId, bool ownTransaction) {
  // The server's object is not read: it counts as found with id_obs 1, so it can get an alarm row
  // but never SMS rows.
  ObjRow obj;
  if (objectId == kServerObjectId) {
    obj.found = true;
    obj.idObs = 1;
  } else if (!readObject(conn, objectId, false, -1, &obj)) {
    return writeFailed(log, conn.lastError(), kDirect);
  }
  int dictId = messageId;
  MesRow mes;
  if (!readMessage(conn, &dictId, &mes)) return writeFailed(log, conn.lastError(), kDirect);
  if (dictId != messageId) mes = MesRow();  // this writer knows no stand-in row
  // An unknown message, or one the dictionary does not generate, writes nothing and still returns
  // true.
  if (mes.gen != 1) return true;
  const bool alarmGroup = mes.group == 1;
  const bool shown = mes.show == 1;
  const auto writes = [&]() {
    if (!conn.exec(QStringLiteral("insert into sgn(id_mes,id_obj,sdate,phone,prim,id_pr,str1,"
                                  "str2,id_ppl,id_zon,zona,razdel,comn,rid) values (:id_mes,"
                                  ":id_obj,current_timestamp,:phone,:prim,:id_pr,:str1,:str2,"
                                  ":id_ppl,:id_zon,:zona,:razdel,:comn,:rid)"),
                   {{QStringLiteral("id_mes"), messageId},
                    {QStringLiteral("id_obj"), objectId},
                    {QStringLiteral("phone"), phone},
                    {QStringLiteral("prim"), note},
                    {QStringLiteral("id_pr"), obj.idObs == 2 ? 11 : 1},
                    {QStringLiteral("str1"), QString()},
                    {QStringLiteral("str2"), note},
                    {QStringLiteral("id_ppl"), -1},
                    {QStringLiteral("id_zon"), -1},
                    {QStringLiteral("zona"), 0},
                    {QStringLiteral("razdel"), 0},
                    {QStringLiteral("comn"), comment},
                    {QStringLiteral("rid"), 0}}))
      return false;
    // The event id is read right after the insert, for the alarm row and the SMS rows.
    const qint64 eventId = conn.lastInsertId();
    if (alarmGroup && shown && obj.idObs == 1 && !MyAddAlarmRow(conn, log, int(eventId), objectId))
      return false;
    if (objectId != kServerObjectId && obj.idObs == 1) {
      TSmsEvent ev;
      ev.eventId = eventId;
      ev.objectId = objectId;
      ev.messageId = messageId;
      ev.messageText = mes.text;
      ev.messageGroup = mes.group;
      for (int i = 0; i < 3; ++i) ev.phones[i] = {obj.phones[i], obj.groups[i]};
      if (!QueueSmsOfEvent(conn, ev)) return false;
    }
    // On this path only the periodic test updates d5.
    if (messageId == kMsgPeriodicTest &&
        !conn.exec(QStringLiteral("update obj set d5=current_timestamp where id=:id_obj"),
                   {{QStringLiteral("id_obj"), objectId}}))
      return false;
    return true;
  };
  // Inside the caller's transaction the writes run once, without the retry on a lock error.
  const bool stored = ownTransaction ? inTransaction(conn, writes) : writes();
  return stored || writeFailed(log, conn.lastError(), kDirect);
}

}  // namespace

bool MyWriteEventToDataBase(TDBConnection& conn, TLogger& log, const QString& comment,
                            const QString& phone, const QString& note, int messageId,
                            int objectId) {
  return writeEvent(conn, log, comment, phone, note, messageId, objectId, true);
}

// Writes inside the caller's transaction, with neither commit nor retry.
bool WriteEventInTransaction(TDBConnection& conn, TLogger& log, const QString& comment,
                             const QString& phone, const QString& note, int messageId,
                             int objectId) {
  return writeEvent(conn, log, comment, phone, note, messageId, objectId, false);
}
