/*
 * Tracks the armed state of each object partition under an arming schedule and raises three
 * alarms: early disarm, not armed in time, and disarmed too long. Partition events arrive through
 * partitionChanged, while checkNotArmed and checkOvertime scan all partitions against a given
 * time. reload replaces the table from rows but keeps each pair's live state. Each alarm has a
 * raised flag, so it fires once until the state that cleared it recurs, and every access holds
 * m_lock, also while the sink runs.
 */
#include "gathex/armcontrol/armcontrol.h"

#include "gathex/intake/intakepartition.h"
#include "gathex/armcontrol/schedulemap.h"

std::atomic<bool> ArmControlEnabled{true};

namespace {
std::mutex g_clockLock;
std::function<QDateTime()> g_clock;
}  // namespace

void SetArmControlClock(std::function<QDateTime()> clock) {
  std::lock_guard g(g_clockLock);
  g_clock = std::move(clock);
}

// The clock is copied under the lock and called outside it, so a slow clock does not hold the
// lock. With no clock set, the system time is used.
QDateTime ArmControlNow() {
  std::function<QDateTime()> c;
  {
    std::lock_guard g(g_clockLock);
    c = g_clock;
  }
  return c ? c() : QDateTime::currentDateTime();
}

QString TArmAlarm::logLine() const {
  switch (kind) {
    case EarlyDisarm:
      return QString::asprintf("early disarm alarm in oid=%d, part=%d, sid=%d", object, partition, schedule);
    case NotArmed:
      return QString::asprintf("not armed alarm in oid=%d, part=%d, sid=%d", object, partition, schedule);
    case Overtime:
      return QString::asprintf("overtime alarm in oid=%d, part=%d, disarm time=%d, sid=%d", object,
                               partition, minutes, schedule);
  }
  return {};
}

QString TArmAlarm::note() const {
  if (kind != Overtime) return {};
  return QString("Время без охраны: %1 мин").arg(minutes);
}

TArmControlMap::TArmControlMap(TScheduleMap& schedules)
    : m_schedules(schedules), m_objects(std::make_unique<TIntMap<TArmControlObj>>()) {}

void TArmControlMap::setAlarmSink(TArmAlarmSink sink) {
  std::lock_guard g(m_lock);
  m_sink = std::move(sink);
}

bool TArmControlMap::hasSink() const {
  std::lock_guard g(m_lock);
  return static_cast<bool>(m_sink);
}

void TArmControlMap::raise(const TArmAlarm& alarm) {
  // Runs under the caller's m_lock, which also guards m_sink.
  if (!m_sink) return;
  try {
    m_sink(alarm);
  } catch (...) {
    // A failed store is logged by the sink; the picture goes on.
  }
}

// Takes no lock itself; every caller holds m_lock.
void TArmControlMap::forEachPart(const std::function<void(TArmControlPart&)>& fn) {
  m_objects->forEach([&](std::int64_t, TArmControlObj& obj) {
    for (auto& [n, part] : obj.parts) fn(part);
  });
}

void TArmControlMap::reload(const QList<TArmControlPart>& rows) {
  std::lock_guard g(m_lock);
  std::unique_ptr<TIntMap<TArmControlObj>> old = std::move(m_objects);
  m_objects = std::make_unique<TIntMap<TArmControlObj>>();
  // Rows with a negative object are skipped, and only the first row for each object and partition
  // counts. Where the old table had that pair, its flags, armed state, schedule and the newer
  // change time carry over. The overtime flag survives only when the row's armed state and
  // schedule match the old ones. The old table is freed when the function returns.
  for (const TArmControlPart& row : rows) {
    if (row.object < 0) continue;
    TArmControlObj* obj = m_objects->find(row.object);
    if (!obj) {
      m_objects->put(row.object, TArmControlObj());
      obj = m_objects->find(row.object);
    }
    if (obj->parts.count(row.partition)) continue;  // once per object and partition
    TArmControlPart part = row;
    part.earlyDisarmRaised = part.notArmedRaised = part.overtimeRaised = false;
    if (TArmControlObj* was = old->find(row.object)) {
      auto it = was->parts.find(row.partition);
      if (it != was->parts.end()) {
        const TArmControlPart& o = it->second;
        part.earlyDisarmRaised = o.earlyDisarmRaised;
        part.notArmedRaised = o.notArmedRaised;
        part.overtimeRaised = (o.armed == part.armed && o.schedule == part.schedule) && o.overtimeRaised;
        part.armed = o.armed;
        part.schedule = o.schedule;
        if (o.changed.isValid() && (!part.changed.isValid() || o.changed > part.changed))
          part.changed = o.changed;
      }
    }
    obj->parts.emplace(row.partition, part);
  }
}

void TArmControlMap::partitionChanged(int object, int partition, bool armed, const QDateTime& at,
                                      const QDateTime& now) {
  try {
    std::lock_guard g(m_lock);
    TArmControlObj* obj = m_objects->find(object);
    if (!obj) return;
    auto it = obj->parts.find(partition);
    if (it == obj->parts.end()) return;
    TArmControlPart& part = it->second;
    const bool disarm = !armed;
    // A change from armed to disarmed clears the overtime flag, so a new disarm period can raise
    // overtime again.
    if (part.armed && disarm) part.overtimeRaised = false;
    part.armed = armed;
    part.changed = at;
    if (!disarm || part.schedule <= 0) return;
    const std::optional<TArmSchedule> s = m_schedules.find(part.schedule);
    // Only modes 2 and 3 check for early disarm, and they test against now rather than the event
    // time at.
    if (!s || (s->mode != 2 && s->mode != 3) || s->disarmAllowed(now)) return;
    // The flag is set even when the schedule raises no alarm, and it keeps checkNotArmed silent
    // until arming is no longer required.
    part.earlyDisarmRaised = true;
    if (s->raisesEarlyDisarm()) raise({TArmAlarm::EarlyDisarm, object, partition, part.schedule, 0});
  } catch (...) {
    // Notifications never fail their caller.
  }
}

void TArmControlMap::checkNotArmed(const QDateTime& now) {
  std::lock_guard g(m_lock);
  forEachPart([&](TArmControlPart& part) {
    if (part.schedule == 0 || part.armed) return;
    const std::optional<TArmSchedule> s = m_schedules.find(part.schedule);
    // Mode 1 schedules are left to checkOvertime.
    if (!s || s->mode == 1) return;
    if (s->armingRequired(now)) {
      if (part.earlyDisarmRaised || part.notArmedRaised) return;
      part.notArmedRaised = true;
      if (s->raisesNotArmed()) raise({TArmAlarm::NotArmed, part.object, part.partition, part.schedule, 0});
    } else {
      // Outside the arming window both flags reset, so the next window can raise again.
      part.earlyDisarmRaised = false;
      part.notArmedRaised = false;
    }
  });
}

void TArmControlMap::checkOvertime(const QDateTime& now) {
  std::lock_guard g(m_lock);
  forEachPart([&](TArmControlPart& part) {
    if (part.schedule == 0 || part.armed || part.overtimeRaised) return;
    const std::optional<TArmSchedule> s = m_schedules.find(part.schedule);
    if (!s || s->mode != 1 || !part.changed.isValid()) return;
    // Minutes are truncated. With changed at 10:00:00 and now at 10:44:59 this gives 44, under a
    // maxDisarmTime of 45; at 10:45:00 the alarm is raised once.
    const int minutes = static_cast<int>(part.changed.secsTo(now) / 60);
    if (minutes < s->maxDisarmTime) return;
    part.overtimeRaised = true;
    TArmAlarm a{TArmAlarm::Overtime, part.object, part.partition, part.schedule, minutes};
    raise(a);
  });
}

std::optional<TArmControlPart> TArmControlMap::find(int object, int partition) const {
  std::lock_guard g(m_lock);
  const TArmControlObj* obj = m_objects->find(object);
  if (!obj) return std::nullopt;
  auto it = obj->parts.find(partition);
  if (it == obj->parts.end()) return std::nullopt;
  // Returns a copy taken under the lock.
  return it->second;
}

int TArmControlMap::partitionCount() const {
  std::lock_guard g(m_lock);
  int n = 0;
  m_objects->forEach([&](std::int64_t, TArmControlObj& obj) { n += static_cast<int>(obj.parts.size()); });
  return n;
}

void TArmControlMap::clear() {
  std::lock_guard g(m_lock);
  // The sink is kept; only the partitions are dropped.
  m_objects = std::make_unique<TIntMap<TArmControlObj>>();
}

TArmControlMap& ArmControlMap() {
  // Built on the first call and bound to the schedule map for the rest of the process.
  static TArmControlMap map(ScheduleMap());
  return map;
}

void ArmControlPartitionChanged(int object, int partition, bool armed, const QDateTime& at) {
  // While disabled, events are ignored.
  if (!ArmControlEnabled) return;
  ArmControlMap().partitionChanged(object, partition, armed, at, ArmControlNow());
}

void InstallArmControlListener() { SetPartitionListener(&ArmControlPartitionChanged); }
