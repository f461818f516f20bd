/*
 * TFeedPoller compares three figures on each tick with those of the previous tick: the
 * auto-increment of sgn, the count of unhandled shown events and the newest alarms id. Each rise
 * or change sets its flag in the outcome and stores the new value. clear() sets all stored figures
 * to zero.
 */
#include "xqm6/feed/feedpoll.h"

#include "shared/db/dbconnection.h"

void TFeedPoller::clear() {
  m_lastAutoInc = m_shownCount = m_lastAlarmId = m_prevLastAlarmId = 0;
}

TPollOutcome TFeedPoller::tick(TDBConnection& conn, const TFeedUser& user) {
  TPollOutcome out;
  const TSqlParams userParam{{QStringLiteral("user"), user.id}};

  TIterator status;
  // A failure in the first two reads leaves the stored figures untouched.
  if (!conn.open(QStringLiteral("SHOW TABLE STATUS LIKE 'sgn'"), {}, &status) || !status.next()) {
    out.ok = false;
    return out;
  }
  const qint64 autoInc = status.getInt64(QStringLiteral("auto_increment"), 0);

  QString summary = QStringLiteral(
      "select max(sgn.id) as MaxSDateID, count(*) as SBRCount from sgn,mes where "
      "((sgn.id_mes=mes.id)and(sgn.id_pr=1 or sgn.id_pr=111000)and(mes.id_show=1))");
  summary += ObjectScopeFilter(QStringLiteral("sgn.id_obj"), user.pollSeesAll());
  // Critical-only users count message groups 1 and 3 only.
  if (user.criticalOnly()) summary += QStringLiteral(" and ((mes.id_mesGRP = 1) or (mes.id_mesGRP = 3))");
  TIterator counts;
  if (!conn.open(summary, userParam, &counts) || !counts.next()) {
    out.ok = false;
    return out;
  }
  const qint64 sbrCount = counts.getInt64(QStringLiteral("SBRCount"), 0);

  // The previous newest id is saved before the read, so the check below compares this tick with
  // the last one.
  m_prevLastAlarmId = m_lastAlarmId;
  QString last = QStringLiteral("select a.id as last, a.object_id, a.sgn_id from alarms as a where 1=1");
  last += ObjectScopeFilter(QStringLiteral("a.object_id"), user.pollSeesAll());
  last += QStringLiteral(" order by a.id desc limit 1");
  TIterator newest;
  if (!conn.open(last, userParam, &newest)) {
    out.ok = false;
    return out;
  }
  // An empty alarms table gives 0, so the first alarm after that counts as new.
  m_lastAlarmId = newest.next() ? newest.getInt64(QStringLiteral("last"), 0) : 0;

  if (autoInc > m_lastAutoInc) {
    out.status = QStringLiteral("обновления");
    out.fullRefresh = true;
    m_lastAutoInc = autoInc;
  }
  if (sbrCount != m_shownCount) {
    out.status = QStringLiteral("обновления");
    out.countChanged = true;
    m_shownCount = sbrCount;
  }
  // Only a higher id counts. Deleting the newest alarm lowers the id and does not raise newAlarm.
  if (m_lastAlarmId > m_prevLastAlarmId) {
    out.status = QStringLiteral("обновления");
    out.newAlarm = true;
    // The newest iterator still sits on the row read above.
    out.alarmObjectId = newest.getInt(QStringLiteral("object_id"), 0);
    out.alarmSgnId = newest.getInt64(QStringLiteral("sgn_id"), 0);
  }
  return out;
}
