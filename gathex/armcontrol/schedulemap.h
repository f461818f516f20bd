#pragma once
#include <QList>
#include <mutex>
#include <optional>

#include "gathex/armcontrol/armschedule.h"
#include "shared/db/intmap.h"

// The schedules that bound partitions use, by id (process-wide, one lock). When both are needed,
// the arm-control map lock is taken first.
class TScheduleMap {
 public:
  void replaceAll(const QList<TArmSchedule>& schedules);
  std::optional<TArmSchedule> find(int id) const;
  int count() const;
  void clear();

 private:
  mutable std::mutex m_lock;
  TIntMap<TArmSchedule> m_map;
};

TScheduleMap& ScheduleMap();
