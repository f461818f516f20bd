#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class TDBConnection;
class TDBConMgr;
class TLogger;

// Told whenever a partition is found disarmed or armed (the arming schedules listen).
using TPartitionListener =
    std::function<void(int objectId, int partition, bool armed, const QDateTime& at)>;
void SetPartitionListener(TPartitionListener listener);
void NotifyPartitionState(int objectId, int partition, bool armed, const QDateTime& at);

bool MyPartitionExists(TDBConnection& conn, TLogger& log, int objectId, int partition);
// Adds the partition when it does not exist; an error also counts as done.
bool MyAddPartition(TDBConnection& conn, TLogger& log, int objectId, int partition);
bool MySetPartitionDisarmed(TDBConnection& conn, TLogger& log, int objectId, int partition);
bool MySetPartitionArmed(TDBConnection& conn, TLogger& log, int objectId, int partition);
// Closes the partition's latest history row at `at` and opens a new one from `at`; both
// statements stand or fall together.
bool MyAddArmingHistory(TDBConnection& conn, TLogger& log, int objectId, int partition,
                        bool armed, int messageId, const QDateTime& at);
bool MyResetPartitionZones(TDBConnection& conn, TLogger& log, int objectId, int partition);
bool MyZoneResetToAlarm(TDBConnection& conn, TLogger& log, int objectId, int partition, int zone);

// Manual recovery of a partition's alarms: stores event 920 qualifier 3 for the partition on
// the shared connection and puts its zones back to normal.
bool MyPartitionAlarmRecovery(TDBConMgr& shared, TLogger& log, int objectId, int partition);
