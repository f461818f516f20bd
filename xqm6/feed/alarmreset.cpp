/*
 * Resets pending alarms. ResetAlarm runs five statements in one TDBTransaction, in this order: it
 * marks the sgn event and its arc copy as handled with the note appended, deletes the alarms row,
 * moves the zone's reset_id and inserts a closing event. Any failure returns at once with the
 * connection's last error and leaves the transaction uncommitted. ResetAllAlarmsOfObject reads
 * every alarms row of one object, builds a TAlarmRef for each and calls ResetAlarm for each one,
 * so every alarm commits or fails on its own.
 */
#include "xqm6/feed/alarmreset.h"

#include <QStringList>

#include "shared/db/dbconnection.h"

const char* const kResetFailedText = "Произошла ошибка при сбросе тревоги!\r\n";

QString TCallSteps::closingText() const {
  // Only alarm type 10 adds the alarm02 text, and StoreAlarmCallStep keeps alarm02 only for that
  // type too. For example, "Call/Type10/Yes/Done " has a trailing space, as the other form does.
  if (alarmType == 10)
    return QStringLiteral("%1/%2/%3/%4 ").arg(callTypeText, alarmTypeText, alarm02Text, resultText);
  return QStringLiteral("%1/%2/%3 ").arg(callTypeText, alarmTypeText, resultText);
}

QString TResetRequest::noteText() const {
  // Both parts are trimmed first. Action "Ложная тревога" with comment " ok " gives "Ложная
  // тревога: ok". A blank action gives the comment alone, which may be empty.
  const QString a = action.trimmed(), c = comment.trimmed();
  if (a.isEmpty()) return c;
  return c.isEmpty() ? a : a + QStringLiteral(": ") + c;
}

TResult ResetAlarm(TDBConnection& conn, const TAlarmRef& alarm, const TResetRequest& request) {
  TDBTransaction tx(conn);
  auto fail = [&] { return TResult::Fail(QStringLiteral("ResetAlarm"), conn.lastError()); };
  if (!tx.started()) return fail();

  // The leading space keeps the note apart from the text already in prim once the two are
  // concatenated.
  const QString prim = QStringLiteral(" ") + request.noteText();
  TSqlParams p{{QStringLiteral("id_pr"), 2},
               {QStringLiteral("prim"), prim},
               {QStringLiteral("xuser"), request.login},
               {QStringLiteral("id_sgn"), alarm.sgnId}};
  QString updateSgn = QStringLiteral("update sgn set id_pr=:id_pr,prim=concat(prim,:prim), xuser=:xuser");
  // Without steps, or when writeStepsToEvent is off, the step columns of sgn keep whatever the
  // step statements stored earlier.
  if (request.steps && request.writeStepsToEvent) {
    const TCallSteps& s = *request.steps;
    updateSgn += QStringLiteral(", comment1=:c1, comment2=:c2, comment3=:c3, id_calltype=:ct, "
                                "id_atype=:at, id_alarm02=:a02, id_alarmres=:ar");
    p.insert(QStringLiteral("c1"), s.comment1);
    p.insert(QStringLiteral("c2"), s.comment2);
    p.insert(QStringLiteral("c3"), s.comment3);
    p.insert(QStringLiteral("ct"), s.callType);
    p.insert(QStringLiteral("at"), s.alarmType);
    p.insert(QStringLiteral("a02"), s.alarm02);
    p.insert(QStringLiteral("ar"), s.alarmResult);
  }
  updateSgn += QStringLiteral(" where id=:id_sgn");
  // concat() with a NULL note would give NULL: an empty note takes the operator's text.
  updateSgn.replace(QStringLiteral("concat(prim,:prim)"), QStringLiteral("concat(ifnull(prim,''),:prim)"));
  if (!conn.exec(updateSgn, p)) return fail();

  // The archive row is found by sgn id, object and event time together, so alarm.sdate must be the
  // event's time exactly as stored.
  if (!conn.exec(QStringLiteral("update arc set id_pr=:id_pr,prim=concat(ifnull(prim,''),:prim), xuser=:xuser "
                                "where id_sgn=:id_sgn and id_obj=:id_obj and sdate=:sdate"),
                 {{QStringLiteral("id_pr"), 2},
                  {QStringLiteral("prim"), prim},
                  {QStringLiteral("xuser"), request.login},
                  {QStringLiteral("id_sgn"), alarm.sgnId},
                  {QStringLiteral("id_obj"), alarm.objectId},
                  {QStringLiteral("sdate"), alarm.sdate}}))
    return fail();

  if (!conn.exec(QStringLiteral("delete from alarms where id = :id"), {{QStringLiteral("id"), alarm.alarmRowId}}))
    return fail();

  // Because of the reset_id <= :id_r condition, reset_id never moves backwards. If event 120 has
  // already been reset, a later reset of event 100 leaves 120 in place.
  if (!conn.exec(QStringLiteral("update zone set reset_id=:id_r where n_razdel=:nr and n=:n and id_obj=:id_obj "
                                "and ( (reset_id is null) or (reset_id <= :id_r) )  "),
                 {{QStringLiteral("id_r"), alarm.sgnId},
                  {QStringLiteral("nr"), alarm.razdel},
                  {QStringLiteral("n"), alarm.zona},
                  {QStringLiteral("id_obj"), alarm.objectId}}))
    return fail();

  // Every reset leaves its closing event; for a client alarm it carries the step texts.
  const TCallSteps none;
  // The default TCallSteps makes the three comment parameters empty strings when there are no
  // steps.
  const TCallSteps& s = request.steps ? *request.steps : none;
  // With steps, the closing event's prim holds the step texts instead of the operator's note.
  const QString closingPrim = request.steps ? s.closingText() : request.noteText();
  // The closing event takes its time from the database clock through current_timestamp, not from
  // the caller.
  if (!conn.exec(QStringLiteral("insert into sgn(id_mes,id_obj,sdate,prim,id_pr,id_ppl,xuser,comment1, comment2, "
                                "comment3, zona, id_zon, razdel) values (999610,:id_obj,current_timestamp,:prim,2,-1,"
                                ":xuser,:comment1, :comment2, :comment3, :zona, -1, :razdel)"),
                 {{QStringLiteral("id_obj"), alarm.objectId},
                  {QStringLiteral("prim"), closingPrim},
                  {QStringLiteral("xuser"), request.login},
                  {QStringLiteral("comment1"), s.comment1},
                  {QStringLiteral("comment2"), s.comment2},
                  {QStringLiteral("comment3"), s.comment3},
                  {QStringLiteral("zona"), alarm.zona},
                  {QStringLiteral("razdel"), alarm.razdel}}))
    return fail();

  // None of the statements above are kept until this commit succeeds.
  if (!tx.commit()) return fail();
  return {};
}

int ResetAllAlarmsOfObject(TDBConnection& conn, int objectId, const TResetRequest& request,
                           QStringList* errors) {
  // The live row is preferred; the archive copy stands in when the event has left sgn.
  TIterator it;
  // The left joins keep alarms rows whose sgn or arc row is missing, and coalesce takes the sgn
  // value first.
  if (!conn.open(QStringLiteral(
                     "select a.id as alarm_id, a.sgn_id, coalesce(s.sdate, r.sdate) as sdate, "
                     "coalesce(s.razdel, r.razdel) as razdel, coalesce(s.zona, r.zona) as zona "
                     "from alarms as a left join sgn as s on s.id = a.sgn_id "
                     "left join arc as r on r.id_sgn = a.sgn_id where a.object_id = :obj order by a.id"),
                 {{QStringLiteral("obj"), objectId}}, &it)) {
    // A failed read returns 0, the same count as an object with no alarms. Only the added error
    // tells the two apart.
    if (errors) *errors << conn.lastError();
    return 0;
  }
  int done = 0;
  while (it.next()) {
    TAlarmRef a;
    a.sgnId = it.getInt64(QStringLiteral("sgn_id"), 0);
    a.objectId = objectId;
    a.alarmRowId = it.getInt64(QStringLiteral("alarm_id"), 0);
    a.sdate = it.getDateTime(QStringLiteral("sdate"));
    a.zona = it.getInt(QStringLiteral("zona"), 0);
    a.razdel = it.getInt(QStringLiteral("razdel"), 0);
    TResetRequest r = request;
    // Each alarm is a separate event, so whenever steps are given they go to each event's row,
    // whatever the caller set.
    r.writeStepsToEvent = request.steps.has_value();
    // A failed alarm is not counted. Its error is collected and the loop moves on to the next
    // alarm.
    if (const TResult reset = ResetAlarm(conn, a, r); reset) ++done;
    else if (errors) *errors << reset.error();
  }
  return done;
}
