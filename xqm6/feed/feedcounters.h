#pragma once
#include <QDateTime>

#include "shared/db/dbconnection.h"
#include "xqm6/feed/feeduser.h"

struct TFeedCounters {
  qint64 alarmsPerDay = 0;   // k1: shown archive events of the last 24 hours
  qint64 alarmObjects = 0;   // k2: distinct objects with pending alarms
};

// Runs a count whose text ends in a where clause, narrowed to the objects the user may see
// (by can_see_all_obj; objectColumn names the object id), and reads the first column.
bool ReadScopedCount(TDBConnection& conn, const QString& sql, const QString& objectColumn, const TFeedUser& user,
                     TSqlParams params, qint64* value);

// The two counters of the feed; "all objects" is decided by can_see_all_obj alone here.
bool ReadAlarmsPerDay(TDBConnection& conn, const TFeedUser& user, const QDateTime& now, qint64* value);
bool ReadAlarmObjects(TDBConnection& conn, const TFeedUser& user, qint64* value);
bool ReadFeedCounters(TDBConnection& conn, const TFeedUser& user, const QDateTime& now,
                      TFeedCounters* counters);
