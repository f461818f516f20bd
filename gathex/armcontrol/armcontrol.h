#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "shared/db/intmap.h"

class TScheduleMap;

// One partition bound to a schedule, as the schedule control sees it.
struct TArmControlPart {
  int object = 0;
  int partition = 0;
  bool armed = false;
  QDateTime changed;        // last armed-state change
  int schedule = 0;
  bool earlyDisarmRaised = false;
  bool notArmedRaised = false;
  bool overtimeRaised = false;
};

// The bound partitions of one object, by partition number.
struct TArmControlObj {
  std::map<int, TArmControlPart> parts;
};

// An alarm the schedule control raises.
struct TArmAlarm {
  enum Kind { EarlyDisarm, NotArmed, Overtime };
  Kind kind = EarlyDisarm;
  int object = 0;
  int partition = 0;
  int schedule = 0;
  int minutes = 0;  // overtime: minutes disarmed

  int eventCode() const { return kind == EarlyDisarm ? 404 : kind == NotArmed ? 654 : 658; }
  QString logLine() const;
  QString note() const;  // PRIM
};

// Stores one alarm (the schedule-control thread's connection); called with the map lock held.
using TArmAlarmSink = std::function<void(const TArmAlarm&)>;

// Process-wide picture of the partitions bound to schedules. All alarms are raised while its
// lock is held, so the one connection of the schedule-control thread is never used twice at once.
class TArmControlMap {
 public:
  explicit TArmControlMap(TScheduleMap& schedules);

  // Replaces the picture with the rows read from the database, keeping what the old picture knew
  // of partitions that stay (raised flags, armed state, the later change time).
  void reload(const QList<TArmControlPart>& rows);
  // Armed-state change of a partition (from whatever part of the server set it).
  void partitionChanged(int object, int partition, bool armed, const QDateTime& at,
                        const QDateTime& now);
  // The half-hour check: not-armed alarms.
  void checkNotArmed(const QDateTime& now);
  // The ten-second check: overtime alarms.
  void checkOvertime(const QDateTime& now);

  // The sink is set while the schedule-control thread runs; without it no alarm is raised.
  void setAlarmSink(TArmAlarmSink sink);
  bool hasSink() const;
  std::optional<TArmControlPart> find(int object, int partition) const;
  int partitionCount() const;
  void clear();

 private:
  void raise(const TArmAlarm& alarm);
  void forEachPart(const std::function<void(TArmControlPart&)>& fn);

  TScheduleMap& m_schedules;
  mutable std::recursive_mutex m_lock;
  std::unique_ptr<TIntMap<TArmControlObj>> m_objects;
  TArmAlarmSink m_sink;
};

TArmControlMap& ArmControlMap();

// "Включить контроль расписаний": without it the thread does not run and notifications do nothing.
extern std::atomic<bool> ArmControlEnabled;

// The clock of the schedule control (the system clock unless a test sets one).
void SetArmControlClock(std::function<QDateTime()> clock);
QDateTime ArmControlNow();

// The partition-change notification every part of the server calls when it sets a partition's
// armed state (the intake's partition routines call it through their listener).
void ArmControlPartitionChanged(int object, int partition, bool armed, const QDateTime& at);
// Hooks the notification into the intake's partition listener.
void InstallArmControlListener();
