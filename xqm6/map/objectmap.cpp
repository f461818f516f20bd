#include "xqm6/map/objectmap.h"

#include <QSet>
#include <algorithm>

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "xqm6/core/xqmuser.h"

namespace {

const QString kObjects = QStringLiteral(
    "SELECT o.id as oid, o.obj as name, o.s30 as version, ols.state as last_state, o.id_obs as service,  "
    "o.online, o.error_220v as fail220, o.atest_state as autotest,  o.d5 as last_msg_time, o.max_idle_time  "
    "FROM obj as o  left join object_last_state as ols  on ols.id_obj = o.id  where o.id > 0 and o.id <> 9999  "
    "order by o.id");

const QString kPartitions = QStringLiteral(
    "SELECT o.id as oid, r.n as part_number, r.razdel as part_name, r.state as part_state, z.state as zone_state, "
    "z.alarm_id, z.reset_id, z.n as zone_number FROM obj as o  left join razdel as r  on r.id_obj = o.id  "
    "left join zone as z  on z.id_obj = r.id_obj and r.n = z.n_razdel  where o.id > 0 and o.id <> 9999  "
    "order by o.id, r.n");

TObjPartRec systemPartition(int objectId) {
  TObjPartRec p;
  p.objectId = objectId;
  p.number = 0;
  p.name = kSystemPartitionName;
  return p;
}

}  // namespace

TArmState ArmStateOf(const TIterator& it, const QString& column) {
  if (it.isNull(column)) return TArmState::Unknown;
  switch (it.getInt(column)) {
    case 1: return TArmState::Disarmed;
    case 3: return TArmState::Armed;
    default: return TArmState::Unknown;
  }
}

const TObjMapRec* TObjectMap::object(int id) const {
  const auto it = m_index.constFind(id);
  return it == m_index.constEnd() ? nullptr : &m_objects[*it];
}

TResult TObjectMap::load(TDBConnection& conn, const TXqmUser& user, const QDateTime& now) {
  if (TResult r = loadObjects(conn, now); !r) return r;
  if (TResult r = loadPartitions(conn); !r) return r;
  if (TResult r = filterFor(conn, user); !r) return r;
  m_loaded = true;
  return {};
}

TResult TObjectMap::loadObjects(TDBConnection& conn, const QDateTime& now) {
  TIterator it;
  if (!conn.open(kObjects, {}, &it)) return TResult::Fail(QStringLiteral("TObjectMap"), conn.lastError());
  m_objects.clear();
  m_index.clear();
  while (it.next()) {
    TObjMapRec o;
    o.id = it.getInt(QStringLiteral("oid"));
    o.name = it.getString(QStringLiteral("name"));
    o.version = it.getString(QStringLiteral("version"));
    o.arm = ArmStateOf(it, QStringLiteral("last_state"));
    o.serviced = it.isNull(QStringLiteral("service")) || it.getInt(QStringLiteral("service")) == 1;
    o.online = it.getInt(QStringLiteral("online")) != 0;
    o.mainsFailure = !it.isNull(QStringLiteral("fail220")) && it.getInt(QStringLiteral("fail220")) != 0;
    const int autotest = it.getInt(QStringLiteral("autotest"));
    o.autotest = autotest == 1 || autotest == 2 ? autotest : 0;
    o.lastMessage = it.getDateTime(QStringLiteral("last_msg_time"));
    o.maxIdleHours = it.getInt(QStringLiteral("max_idle_time"));
    if (o.maxIdleHours > 0) {
      // Whole hours since the last message (a missing one counts from the start of time).
      const qint64 seconds = o.lastMessage.isValid() ? o.lastMessage.secsTo(now) : now.toSecsSinceEpoch();
      o.idleHours = static_cast<int>(std::max<qint64>(0, seconds / 3600));
      o.idle = o.idleHours >= o.maxIdleHours;
    }
    m_index.insert(o.id, m_objects.size());
    m_objects.push_back(o);
  }
  return {};
}

TResult TObjectMap::loadPartitions(TDBConnection& conn) {
  TIterator it;
  if (!conn.open(kPartitions, {}, &it)) return TResult::Fail(QStringLiteral("TObjectMap"), conn.lastError());
  m_partitions.clear();
  int lastObject = 0;
  int lastNumber = -1;
  while (it.next()) {
    const int objectId = it.getInt(QStringLiteral("oid"));
    const bool noPartition = it.isNull(QStringLiteral("part_number"));
    const int number = noPartition ? 0 : it.getInt(QStringLiteral("part_number"));
    if (objectId != lastObject || number != lastNumber || m_partitions.isEmpty()) {
      // Every object starts with its system partition, whether or not the table has one.
      if (objectId != lastObject && number != 0) m_partitions.push_back(systemPartition(objectId));
      TObjPartRec p = number == 0 ? systemPartition(objectId) : TObjPartRec{};
      if (number != 0) {
        p.objectId = objectId;
        p.number = number;
        p.name = it.getString(QStringLiteral("part_name"));
      }
      p.arm = ArmStateOf(it, QStringLiteral("part_state"));
      m_partitions.push_back(p);
      lastObject = objectId;
      lastNumber = number;
    }
    TObjPartRec& p = m_partitions.last();
    if (it.isNull(QStringLiteral("part_state")) || p.inAlarm || it.isNull(QStringLiteral("zone_state"))) continue;
    const int zoneState = it.getInt(QStringLiteral("zone_state"));
    const int zone = it.getInt(QStringLiteral("zone_number"));
    const qint64 alarmId = it.isNull(QStringLiteral("alarm_id")) ? -1 : it.getInt64(QStringLiteral("alarm_id"));
    const qint64 resetId = it.isNull(QStringLiteral("reset_id")) ? 0 : it.getInt64(QStringLiteral("reset_id"));
    // An alarm lasts until a reset with an id at or above the alarm's is stored.
    const bool alarm = (zoneState == 1 && (zone != 0 || p.number > 0)) || resetId < alarmId;
    if (!alarm) continue;
    p.inAlarm = true;
    if (const auto i = m_index.constFind(objectId); i != m_index.constEnd()) m_objects[*i].inAlarm = true;
  }
  return {};
}

TResult TObjectMap::filterFor(TDBConnection& conn, const TXqmUser& user) {
  if (user.can_see_all_obj) {
    m_shownObjects = m_objects;
    m_shownPartitions = m_partitions;
    return {};
  }
  TIterator it;
  if (!conn.open(QStringLiteral("select id_obj from web_users_on_objs  where id_user = :u order by id_obj"),
                 {{QStringLiteral("u"), user.id}}, &it))
    return TResult::Fail(QStringLiteral("TObjectMap"), conn.lastError());
  m_shownObjects.clear();
  QSet<int> mine;
  while (it.next()) {
    const int id = it.getInt(QStringLiteral("id_obj"));
    if (const TObjMapRec* o = object(id); o && !mine.contains(id)) {
      mine.insert(id);
      m_shownObjects.push_back(*o);
    }
  }
  m_shownPartitions.clear();
  for (const TObjPartRec& p : m_partitions)
    if (mine.contains(p.objectId)) m_shownPartitions.push_back(p);
  return {};
}
