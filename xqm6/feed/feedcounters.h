#pragma once
#include <QDateTime>

#include "xqm6/feed/feeduser.h"

class TDBConnection;

struct TFeedCounters {
  qint64 alarmsPerDay = 0;   // k1: shown archive events of the last 24 hours
  qint64 alarmObjects = 0;   // k2: distinct objects with pending alarms
};

// The two counters of the feed; "all objects" is decided by can_see_all_obj alone here.
bool ReadAlarmsPerDay(TDBConnection& conn, const TFeedUser& user, const QDateTime& now, qint64* value);
bool ReadAlarmObjects(TDBConnection& conn, const TFeedUser& user, qint64* value);
bool ReadFeedCounters(TDBConnection& conn, const TFeedUser& user, const QDateTime& now,
                      TFeedCounters* counters);
