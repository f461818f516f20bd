/*
 * Counts the feed's two figures through ReadScopedCount. It appends the user's scope filter to a
 * count statement, binds :user and reads the first column of the single result row.
 */
#include "xqm6/feed/feedcounters.h"

bool ReadScopedCount(TDBConnection& conn, const QString& sql, const QString& objectColumn, const TFeedUser& user,
                     TSqlParams params, qint64* value) {
  // The parameters are taken by value, so adding :user does not touch the caller's set. :user is
  // bound even when the filter is empty.
  params.insert(QStringLiteral("user"), user.id);
  TIterator it;
  // A missing row counts as failure, and *value is left unchanged.
  if (!conn.open(sql + ObjectScopeFilter(objectColumn, user.canSeeAllObj), params, &it) || !it.next()) return false;
  *value = it.getInt64(0, 0);
  return true;
}

bool ReadAlarmsPerDay(TDBConnection& conn, const TFeedUser& user, const QDateTime& now, qint64* value) {
  return ReadScopedCount(
      conn,
      QStringLiteral("select count(*) as x from arc,mes where (arc.sdate>=:sdate)and(arc.id_mes=mes.id)and(mes.id_show=1)"),
      QStringLiteral("arc.id_obj"), user, {{QStringLiteral("sdate"), now.addDays(-1)}}, value);
}

bool ReadAlarmObjects(TDBConnection& conn, const TFeedUser& user, qint64* value) {
  return ReadScopedCount(conn, QStringLiteral("select count(distinct alarms.object_id) from alarms where 1=1"),
                         QStringLiteral("alarms.object_id"), user, {}, value);
}

bool ReadFeedCounters(TDBConnection& conn, const TFeedUser& user, const QDateTime& now,
                      TFeedCounters* counters) {
  // The && stops early, so when the first read fails, alarmObjects keeps its old value.
  return ReadAlarmsPerDay(conn, user, now, &counters->alarmsPerDay) &&
         ReadAlarmObjects(conn, user, &counters->alarmObjects);
}
