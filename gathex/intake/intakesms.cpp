/*
 * Queues and hands out SMS notifications of stored events. MyWriteSMSToDataBase reads the event
 * from sgn, the object's three phones from obj, and the text and group from mes. QueueSmsOfEvent
 * then inserts one smsout row per chosen phone in a single insert-select. Rows are queued with
 * id_send 2. MyGetSMSToSend takes the lowest such id and counts the attempt, and MyUpdateSMS sets
 * id_send to 1 once the SMS is sent.
 */
#include "gathex/intake/intakesms.h"

#include "gathex/intake/intakeobjects.h"
#include "shared/db/dbconnection.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"

// %.4d pads the object id to at least four digits, so object 42 with text Alarm and zone 15 gives
// "0042 # Alarm # 15 ". An id such as 12345 is kept whole.
QString SmsText(int objectId, const QString& messageText, int zone) {
  return QString::asprintf("%.4d", objectId) + QStringLiteral(" # ") + messageText +
         QStringLiteral(" # ") + QString::number(zone) + QStringLiteral(" ");
}

namespace {

// The phones that take the message: filled, and of the message's group or of all groups (7).
// Their numbers and the common values go into params; returns the parameter names.
QStringList smsPhones(const TSmsEvent& event, TSqlParams* params) {
  QStringList names;
  // The parameter name keeps the phone's slot: when only the second phone passes, only sms_phone2
  // is added.
  for (int i = 0; i < 3; ++i) {
    const auto& p = event.phones[i];
    if (p.number.isEmpty() || (p.group != event.messageGroup && p.group != 7)) continue;
    const QString name = QStringLiteral("sms_phone%1").arg(i + 1);
    params->insert(name, p.number);
    names << name;
  }
  // The shared values are added only when some phone passed, so an event with no recipients leaves
  // params as the caller gave it.
  if (!names.isEmpty()) {
    params->insert(QStringLiteral("sms_text"), SmsText(event.objectId, event.messageText, event.zone));
    params->insert(QStringLiteral("sms_oid"), event.objectId);
    params->insert(QStringLiteral("sms_zone"), event.zone);
  }
  return names;
}

}  // namespace

QString SmsRowsSelect(const TSmsEvent& event, const QString& eventIdExpr, TSqlParams* params) {
  QStringList parts;
  // Each phone becomes one select that reads the alarm time from the sgn row. Its columns follow
  // the smsout insert list: alarm time, d1, d2 null, text, phone, id_send 2, user, send count 0,
  // object and zone.
  for (const QString& name : smsPhones(event, params))
    parts << QStringLiteral("select s.sdate, current_timestamp, null, :sms_text, :") + name +
                 QStringLiteral(", 2, user(), 0, :sms_oid, :sms_zone from sgn s where s.id=") +
                 eventIdExpr;
  // With two phones the result is two selects joined by union all; with none it is empty.
  return parts.join(QStringLiteral(" union all "));
}

QString SmsRowsValues(const TSmsEvent& event, const QString& timeExpr, TSqlParams* params) {
  QStringList rows;
  for (const QString& name : smsPhones(event, params))
    rows << QStringLiteral("(") + timeExpr + QStringLiteral(", current_timestamp, null, :sms_text, :") +
                name + QStringLiteral(", 2, user(), 0, :sms_oid, :sms_zone)");
  return rows.join(QStringLiteral(", "));
}

bool QueueSmsOfEvent(TDBConnection& conn, const TSmsEvent& event) {
  TSqlParams params{{QStringLiteral("id_sgn"), event.eventId}};
  const QString select = SmsRowsSelect(event, QStringLiteral(":id_sgn"), &params);
  // When no phone takes the message there is nothing to insert, and that counts as success.
  if (select.isEmpty()) return true;
  return conn.exec(QStringLiteral("insert into smsout(alarm_time,d1,d2,sms,phone,id_send,xuser,"
                                  "sendcount,object_id,zone_num) ") + select,
                   params);
}

bool MyWriteSMSToDataBase(TDBConnection& conn, TLogger& log, qint64 eventId) {
  const QString routine = QStringLiteral("MyWriteSMSToDataBase");
  TSmsEvent ev;
  ev.eventId = eventId;
  TIterator it;
  if (!conn.open(QStringLiteral("select id_obj,id_mes,zona,sdate from sgn where id=:id_sgn"),
                 {{QStringLiteral("id_sgn"), eventId}}, &it)) {
    WriteRoutineError(log, routine, conn.lastError());
    return false;
  }
  // When there is no stored event with this id, nothing is queued and the call still succeeds.
  if (!it.next()) return true;
  ev.objectId = it.getInt(QStringLiteral("id_obj"));
  ev.messageId = it.getInt(QStringLiteral("id_mes"));
  ev.zone = it.getInt(QStringLiteral("zona"));
  if (!conn.open(QStringLiteral("select s10 as Phone1,s11 as Phone2,s12 as Phone3,id_sms1,"
                                "id_sms2,id_sms3 from obj where id=:id_obj"),
                 {{QStringLiteral("id_obj"), ev.objectId}}, &it)) {
    WriteRoutineError(log, routine, conn.lastError());
    return false;
  }
  // Without an obj row the phones stay empty, so smsPhones skips them all and no SMS is queued.
  if (it.next()) {
    for (int i = 0; i < 3; ++i) {
      ev.phones[i].number = it.getString(QStringLiteral("Phone%1").arg(i + 1)).trimmed();
      ev.phones[i].group = it.getInt(QStringLiteral("id_sms%1").arg(i + 1));
    }
  }
  if (!conn.open(QStringLiteral("select mes,id_mesgrp from mes where id=:id_mes"),
                 {{QStringLiteral("id_mes"), ev.messageId}}, &it)) {
    WriteRoutineError(log, routine, conn.lastError());
    return false;
  }
  // Without a mes row the text stays empty and the group stays 0, so phones of group 0 or 7 still
  // get a row.
  if (it.next()) {
    ev.messageText = it.getString(QStringLiteral("mes"));
    ev.messageGroup = it.getInt(QStringLiteral("id_mesgrp"));
  }
  if (!QueueSmsOfEvent(conn, ev)) {
    WriteRoutineError(log, routine, conn.lastError());
    return false;
  }
  return true;
}

bool MyGetSMSToSend(TDBConnection& conn, TLogger& log, TSmsToSend* out) {
  const QString title = QStringLiteral("MyGetSMSToSend - Получить SMS для отправки");
  log.WriteLine(QStringLiteral("BEGIN: ") + title);
  bool result = false;
  TIterator it;
  if (!conn.open(QStringLiteral("select id,sms,phone,SendCount,object_id,zone_num,alarm_time "
                                "from smsout where id_send=2 order by id limit 1"),
                 {}, &it)) {
    WriteRoutineError(log, QStringLiteral("MyGetSMSToSend"), conn.lastError());
  } else if (it.next()) {
    TSmsToSend s;
    s.id = it.getInt(QStringLiteral("id"));
    s.text = it.getString(QStringLiteral("sms"));
    s.phone = it.getString(QStringLiteral("phone")).trimmed();
    s.sendCount = it.getInt(QStringLiteral("SendCount"));
    s.objectId = it.getInt(QStringLiteral("object_id"));
    s.zone = it.getInt(QStringLiteral("zone_num"));
    s.alarmTime = it.getDateTime(QStringLiteral("alarm_time"));
    // An id of 0 is treated as no row. The attempt counter is raised in the table before the row
    // is handed out, so an attempt counts even when sending later fails. out is written only when
    // this update succeeds.
    if (s.id != 0) {
      if (conn.exec(QStringLiteral("update smsout set SendCount=:SendCount where id=:id_sms"),
                    {{QStringLiteral("SendCount"), s.sendCount + 1},
                     {QStringLiteral("id_sms"), s.id}})) {
        s.sendCount += 1;
        *out = s;
        result = true;
      } else {
        WriteRoutineError(log, QStringLiteral("MyGetSMSToSend"), conn.lastError());
      }
    }
  }
  log.WriteLine(QStringLiteral("END: ") + title);
  return result;
}

bool MyUpdateSMS(TDBConnection& conn, TLogger& log, int smsId) {
  const QString title = QStringLiteral(
      "MyUpdateSMS - Пометить в журнале исходящих SMS сообщений, что SMS сообщение отправлено");
  log.WriteLine(QStringLiteral("BEGIN: ") + title);
  // The update runs through MyRetry with IntakeKeepWaiting(). Each failed attempt logs its error
  // before reporting false.
  const bool ok = MyRetry(
      [&]() {
        if (conn.exec(QStringLiteral("update smsout set id_send=1,d2=current_timestamp where "
                                     "id=:id_sms"),
                      {{QStringLiteral("id_sms"), smsId}}))
          return true;
        WriteRoutineError(log, QStringLiteral("MyUpdateSMS"), conn.lastError());
        return false;
      },
      IntakeKeepWaiting());
  log.WriteLine(QStringLiteral("END: ") + title);
  return ok;
}
