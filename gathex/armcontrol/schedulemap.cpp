/*
 * Holds the process-wide schedule table behind one mutex that every method takes; find returns a
 * copy, so no caller keeps a reference into the map once the lock is released.
 */
#include "gathex/armcontrol/schedulemap.h"

void TScheduleMap::replaceAll(const QList<TArmSchedule>& schedules) {
  std::lock_guard g(m_lock);
  m_map.clear();
  for (const TArmSchedule& s : schedules) m_map.put(s.id, s);
}

std::optional<TArmSchedule> TScheduleMap::find(int id) const {
  std::lock_guard g(m_lock);
  // Ids of 0 or less are never looked up and give nullopt.
  if (id <= 0) return std::nullopt;
  const TArmSchedule* s = m_map.find(id);
  if (!s) return std::nullopt;
  return *s;
}

int TScheduleMap::count() const {
  std::lock_guard g(m_lock);
  return m_map.count();
}

void TScheduleMap::clear() {
  std::lock_guard g(m_lock);
  m_map.clear();
}

TScheduleMap& ScheduleMap() {
  static TScheduleMap map;
  return map;
}
