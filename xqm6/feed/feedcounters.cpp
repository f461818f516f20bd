#include "xqm6/feed/feedcounters.h"

#include "shared/db/dbconnection.h"

bool ReadAlarmsPerDay(TDBConnection& conn, const TFeedUser& user, const QDateTime& now, qint64* value) {
  QString sql = QStringLiteral(
      "select count(*) as x from arc,mes where (arc.sdate>=:sdate)and(arc.id_mes=mes.id)and(mes.id_show=1)");
  sql += ObjectScopeFilter(QStringLiteral("arc.id_obj"), user.canSeeAllObj);
  TIterator it;
  if (!conn.open(sql, {{QStringLiteral("sdate"), now.addDays(-1)}, {QStringLiteral("user"), user.id}}, &it) ||
      !it.next())
    return false;
  *value = it.getInt64(0, 0);
  return true;
}

bool ReadAlarmObjects(TDBConnection& conn, const TFeedUser& user, qint64* value) {
  QString sql = QStringLiteral("select count(distinct alarms.object_id) from alarms where 1=1");
  sql += ObjectScopeFilter(QStringLiteral("alarms.object_id"), user.canSeeAllObj);
  TIterator it;
  if (!conn.open(sql, {{QStringLiteral("user"), user.id}}, &it) || !it.next()) return false;
  *value = it.getInt64(0, 0);
  return true;
}

bool ReadFeedCounters(TDBConnection& conn, const TFeedUser& user, const QDateTime& now,
                      TFeedCounters* counters) {
  return ReadAlarmsPerDay(conn, user, now, &counters->alarmsPerDay) &&
         ReadAlarmObjects(conn, user, &counters->alarmObjects);
}
