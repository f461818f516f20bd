/*
 * Keeps the three-step client call procedure on the sgn event row. Each Store statement writes one
 * step's dictionary id and comment, the operator and that step's own areset timestamp.
 * ReadCallState reads these back and derives the next stage from the furthest step whose id is
 * above zero. CheckStepTarget checks the selected row before a step is stored.
 */
#include "xqm6/feed/callsteps.h"

#include "shared/db/dbconnection.h"

bool ReadCallState(TDBConnection& conn, qint64 sgnId, TCallState* s) {
  TIterator it;
  if (!conn.open(QStringLiteral("select id_calltype, id_atype, id_alarm02, id_alarmres, comment1, comment2, "
                                "comment3, xuser from sgn where id=:id"),
                 {{QStringLiteral("id"), sgnId}}, &it))
    return false;
  *s = TCallState();
  if (it.next()) {
    s->callType = it.getInt(QStringLiteral("id_calltype"), 0);
    s->alarmType = it.getInt(QStringLiteral("id_atype"), 0);
    s->alarm02 = it.getInt(QStringLiteral("id_alarm02"), 0);
    s->alarmResult = it.getInt(QStringLiteral("id_alarmres"), 0);
    s->comment1 = it.getString(QStringLiteral("comment1"));
    s->comment2 = it.getString(QStringLiteral("comment2"));
    s->comment3 = it.getString(QStringLiteral("comment3"));
    s->xuser = it.getString(QStringLiteral("xuser"));
  }
  // The furthest step wins. callType 3 with alarmType 0 gives AlarmCall, and any alarmResult above
  // zero gives ResetAll whatever the other ids are.
  if (s->alarmResult > 0) s->stage = TCallStage::ResetAll;
  else if (s->alarmType > 0) s->stage = TCallStage::Result;
  else if (s->callType > 0) s->stage = TCallStage::AlarmCall;
  else s->stage = TCallStage::Call;
  return true;
}

bool StoreCallStep(TDBConnection& conn, qint64 sgnId, int callType, const QString& comment,
                   const QString& login) {
  // Every step sets xuser to the login, which makes the alarm this operator's for lockedFor.
  return conn.exec(QStringLiteral("update sgn set id_calltype=:idct,comment1=:c1, xuser=:xuser, "
                                  "areset1=current_timestamp where id=:id_sgn"),
                   {{QStringLiteral("idct"), callType}, {QStringLiteral("c1"), comment},
                    {QStringLiteral("xuser"), login}, {QStringLiteral("id_sgn"), sgnId}});
}

bool StoreAlarmCallStep(TDBConnection& conn, qint64 sgnId, int alarmType, int alarm02,
                        const QString& comment, const QString& login) {
  return conn.exec(QStringLiteral("update sgn set id_atype=:idat, areset2=current_timestamp ,comment2=:c2, "
                                  "id_alarm02=:al2, xuser=:xuser where id=:id_sgn"),
                   {{QStringLiteral("idat"), alarmType}, {QStringLiteral("c2"), comment},
                    {QStringLiteral("al2"), alarmType == 10 ? alarm02 : 1},
                    {QStringLiteral("xuser"), login}, {QStringLiteral("id_sgn"), sgnId}});
}

bool StoreResultStep(TDBConnection& conn, qint64 sgnId, int result, const QString& comment,
                     const QString& login) {
  return conn.exec(QStringLiteral("update sgn set id_alarmres=:idar,comment3=:c3, areset3=current_timestamp, "
                                  "xuser=:xuser where id=:id_sgn"),
                   {{QStringLiteral("idar"), result}, {QStringLiteral("c3"), comment},
                    {QStringLiteral("xuser"), login}, {QStringLiteral("id_sgn"), sgnId}});
}

QString CheckStepTarget(qint64 id, int idShow, int idPr) {
  // The order of the checks chooses the message: first no selection, then a non-alarm event, then
  // an event already handled. Only id_pr 1 and 111000 count as unhandled, the same values the poll
  // counts.
  if (id <= 0) return QStringLiteral("Необходимо выбрать тревогу для сброса!");
  if (idShow != 1) return QStringLiteral("Вы выбрали не тревожное событие, надо выбрать тревогу!");
  if (idPr != 1 && idPr != 111000) return QStringLiteral("Выбранная тревога уже сброшена!");
  return {};
}
