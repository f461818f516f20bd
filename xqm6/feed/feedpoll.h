#pragma once
#include <QString>

#include "xqm6/feed/feeduser.h"

class TDBConnection;

// What one poll tick found.
struct TPollOutcome {
  bool ok = true;            // false: a statement failed and the tick was abandoned
  bool fullRefresh = false;  // sgn received new rows
  bool countChanged = false; // the number of unhandled shown events changed
  bool newAlarm = false;     // a newer alarms row than at the previous tick
  int alarmObjectId = 0;
  qint64 alarmSgnId = 0;
  QString status = QStringLiteral("нет обновлений");
};

// The console's poll of the event tables, kept cheap: one table-status read, one aggregate over
// unhandled events and one single-row read of alarms per tick.
class TFeedPoller {
 public:
  TPollOutcome tick(TDBConnection& conn, const TFeedUser& user);
  void clear();

  qint64 lastAutoIncrement() const { return m_lastAutoInc; }
  qint64 shownCount() const { return m_shownCount; }
  qint64 lastAlarmId() const { return m_lastAlarmId; }

 private:
  qint64 m_lastAutoInc = 0;
  qint64 m_shownCount = 0;
  qint64 m_lastAlarmId = 0;
  qint64 m_prevLastAlarmId = 0;
};
