/*
 * Loads each object's Dovuz gateway and message mask from obj into a map. The map is swapped in
 * under a mutex, and lookups and single updates use the same lock.
 */
#include "shared/dovuz/dovuzobjectlist.h"

#include "shared/db/dbconnection.h"

int TDovuzObjectList::load(TDBConnection& conn) {
  TIterator it;
  if (!conn.open(QStringLiteral("select id, dovuz_gateway_id, dovuz_messages_mask from obj "
                                "where id > -1 and id <> 9999"),
                 {}, &it))
    return -1;
  TIntMap<TDovuzObjectClass> fresh;
  for (bool row = it.next(); row; row = it.next()) {
    const qint64 id = it.getInt64(QStringLiteral("id"), -1);
    // Negative ids are skipped, and a repeated id keeps its first row.
    if (id < 0 || fresh.find(id)) continue;
    TDovuzObjectClass s;
    s.dovuz_gateway_id = it.getInt(QStringLiteral("dovuz_gateway_id"), 0);
    s.dovuz_messages_mask = it.getInt64(QStringLiteral("dovuz_messages_mask"), 0);
    fresh.put(id, s);
  }
  std::lock_guard lock(m_lock);
  // The swap happens only after a full read, so a failed query leaves the previous list in place.
  m_map = std::move(fresh);
  return m_map.count();
}

bool TDovuzObjectList::find(int objectId, TDovuzObjectClass* out) const {
  std::lock_guard lock(m_lock);
  const TDovuzObjectClass* s = m_map.find(objectId);
  if (!s) return false;
  // out may be null when the caller only tests whether the object is present.
  if (out) *out = *s;
  return true;
}

void TDovuzObjectList::put(int objectId, const TDovuzObjectClass& settings) {
  std::lock_guard lock(m_lock);
  m_map.put(objectId, settings);
}

int TDovuzObjectList::count() const {
  std::lock_guard lock(m_lock);
  return m_map.count();
}
