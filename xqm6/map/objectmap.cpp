/*
 * Loads the object map from the database. load runs three steps in order: objects with their
 * service, online, autotest and idle state, then partitions with alarm flags taken from zone rows,
 * then the subset this user may see. It stops at the first failure and then leaves m_loaded
 * unchanged. loadPartitions needs m_index from loadObjects to mark objects in alarm, and filterFor
 * copies from both lists.
 */
#include "xqm6/map/objectmap.h"

#include <QSet>
#include <algorithm>
#include <charconv>
#include <optional>

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "xqm6/core/xqmuser.h"

namespace {

// The left join keeps objects that have no last-state row; their NULL state reads as Unknown.
const QString kObjects = QStringLiteral(
    "SELECT o.id as oid, o.obj as name, o.s30 as version, ols.state as last_state, o.id_obs as service,  "
    "o.online, o.error_220v as fail220, o.atest_state as autotest,  o.d5 as last_msg_time, o.max_idle_time  "
    "FROM obj as o  left join object_last_state as ols  on ols.id_obj = o.id  where o.id > 0 and o.id <> 9999  "
    "order by o.id");

// The joins give one row per zone of each partition, and a single row with NULL partition columns
// for an object without partitions. Sorting by o.id and r.n keeps each partition's rows together,
// which loadPartitions needs for grouping.
const QString kPartitions = QStringLiteral(
    "SELECT o.id as oid, r.n as part_number, r.razdel as part_name, r.state as part_state, z.state as zone_state, "
    "z.alarm_id, z.reset_id, z.n as zone_number FROM obj as o  left join razdel as r  on r.id_obj = o.id  "
    "left join zone as z  on z.id_obj = r.id_obj and r.n = z.n_razdel  where o.id > 0 and o.id <> 9999  "
    "order by o.id, r.n");

// Number 0 under kSystemPartitionName marks the system partition; the other fields keep their
// defaults.
TObjPartRec systemPartition(int objectId) {
  TObjPartRec p;
  p.objectId = objectId;
  p.number = 0;
  p.name = kSystemPartitionName;
  return p;
}

}  // namespace

// Only 1 and 3 map to states; NULL and any other value give Unknown, the same mapping armState
// uses for raw rows.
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
  // Points into m_objects, so the pointer is only good until the next loadObjects clears or
  // refills it.
  return it == m_index.constEnd() ? nullptr : &m_objects[*it];
}

TResult TObjectMap::load(TDBConnection& conn, const TXqmUser& user, const QDateTime& now) {
  if (TResult r = loadObjects(conn, now); !r) return r;
  if (TResult r = loadPartitions(conn); !r) return r;
  if (TResult r = filterFor(conn, user); !r) return r;
  m_loaded = true;
  return {};
}

namespace {

// The map reads tens of thousands of rows every 5 s: it walks the buffered result itself, with
// column positions looked up once and numbers parsed in place (the iterator's by-name getters
// look the name up and copy the text for every cell).
using TRow = std::vector<std::optional<QByteArray>>;

struct TCols {
  const TDBResult* result;
  bool ok = true;
  QString missing;
  // Only the first missing column is recorded. With no result at all, every column counts as
  // missing.
  int col(const char* name) {
    const int c = result ? result->columnIndex(QLatin1String(name)) : -1;
    if (c < 0 && ok) {
      ok = false;
      missing = QStringLiteral("Field '%1' not found").arg(QLatin1String(name));
    }
    return c;
  }
};

bool isNull(const TRow& row, int col) { return !row[size_t(col)].has_value(); }

// The cell as a whole number; aDefault when it is NULL or not a number.
qint64 number(const TRow& row, int col, qint64 aDefault = 0) {
  const std::optional<QByteArray>& c = row[size_t(col)];
  if (!c) return aDefault;
  const char* b = c->constData();
  const char* e = b + c->size();
  while (b < e && *b == ' ') ++b;
  qint64 v = 0;
  const auto [end, err] = std::from_chars(b, e, v);
  if (err == std::errc() && end != b) return v;
  bool ok = false;
  const double d = c->trimmed().toDouble(&ok);
  return ok ? static_cast<qint64>(d) : aDefault;
}

QString text(const TRow& row, int col) { return row[size_t(col)] ? QString::fromUtf8(*row[size_t(col)]) : QString(); }

TArmState armState(const TRow& row, int col) {
  // A default of -1 keeps a NULL or non-numeric state from being read as 1 or 3.
  switch (number(row, col, -1)) {
    case 1: return TArmState::Disarmed;
    case 3: return TArmState::Armed;
    default: return TArmState::Unknown;
  }
}

}  // namespace

TResult TObjectMap::loadObjects(TDBConnection& conn, const QDateTime& now) {
  TIterator it;
  if (!conn.open(kObjects, {}, &it)) return TResult::Fail(QStringLiteral("TObjectMap"), conn.lastError());
  m_objects.clear();
  m_index.clear();
  // A query that gives no result set leaves the map empty but still succeeds.
  if (!it.result()) return {};
  TCols c{it.result()};
  const int oid = c.col("oid"), name = c.col("name"), version = c.col("version"), lastState = c.col("last_state"),
            service = c.col("service"), online = c.col("online"), fail220 = c.col("fail220"),
            autotestCol = c.col("autotest"), lastMsg = c.col("last_msg_time"), maxIdle = c.col("max_idle_time");
  if (!c.ok) return TResult::Fail(QStringLiteral("TObjectMap"), c.missing);
  const auto& rows = it.result()->rows;
  const QDateTime nowWall(now.date(), now.time(), Qt::UTC);
  m_objects.reserve(qsizetype(rows.size()));
  m_index.reserve(qsizetype(rows.size()));
  for (const TRow& row : rows) {
    TObjMapRec o;
    o.id = int(number(row, oid));
    o.name = text(row, name);
    o.version = text(row, version);
    o.arm = armState(row, lastState);
    // A NULL service counts as serviced; otherwise only the value 1 does.
    o.serviced = isNull(row, service) || number(row, service) == 1;
    o.online = number(row, online) != 0;
    o.mainsFailure = number(row, fail220) != 0;
    const qint64 autotest = number(row, autotestCol);
    // Values other than 1 and 2 become 0, since those are the only values ObjectSquareColor tests.
    o.autotest = autotest == 1 || autotest == 2 ? int(autotest) : 0;
    o.maxIdleHours = int(number(row, maxIdle));
    if (o.maxIdleHours > 0) {
      // Only objects under idle control need their last message; a local date-time costs a
      // time zone look-up, so the hours are counted between wall-clock times read as UTC.
      const QDateTime last = isNull(row, lastMsg) ? QDateTime() : ParseDbDateTime(*row[size_t(lastMsg)]);
      o.lastMessage = last;
      const QDateTime lastWall(last.date(), last.time(), Qt::UTC);
      // Whole hours since the last message (a missing one counts from the start of time).
      const qint64 seconds = last.isValid() ? lastWall.secsTo(nowWall) : now.toSecsSinceEpoch();
      // A last message at 08:15 with now at 11:10 gives 10500 s, which is 2 hours, so a maximum of
      // 2 makes the object idle. A last message in the future clamps to 0.
      o.idleHours = static_cast<int>(std::max<qint64>(0, seconds / 3600));
      o.idle = o.idleHours >= o.maxIdleHours;
    }
    // If an id repeats, the index points at its later row.
    m_index.insert(o.id, m_objects.size());
    m_objects.push_back(std::move(o));
  }
  return {};
}

TResult TObjectMap::loadPartitions(TDBConnection& conn) {
  TIterator it;
  if (!conn.open(kPartitions, {}, &it)) return TResult::Fail(QStringLiteral("TObjectMap"), conn.lastError());
  m_partitions.clear();
  if (!it.result()) return {};
  TCols c{it.result()};
  const int oid = c.col("oid"), partNumber = c.col("part_number"), partName = c.col("part_name"),
            partState = c.col("part_state"), zoneState = c.col("zone_state"), alarmIdCol = c.col("alarm_id"),
            resetIdCol = c.col("reset_id"), zoneNumber = c.col("zone_number");
  if (!c.ok) return TResult::Fail(QStringLiteral("TObjectMap"), c.missing);
  int lastObject = 0;
  // The isEmpty test forces a record for the first row even when it happens to match these
  // starting values.
  int lastNumber = -1;
  for (const TRow& row : it.result()->rows) {
    const int objectId = int(number(row, oid));
    const int number0 = int(number(row, partNumber));  // no partition row: 0
    // A new record starts whenever the object or partition number changes; the other zone rows of
    // a partition only add alarm state to the last record.
    if (objectId != lastObject || number0 != lastNumber || m_partitions.isEmpty()) {
      // Every object starts with its system partition, whether or not the table has one.
      if (objectId != lastObject && number0 != 0) m_partitions.push_back(systemPartition(objectId));
      TObjPartRec p = number0 == 0 ? systemPartition(objectId) : TObjPartRec{};
      if (number0 != 0) {
        p.objectId = objectId;
        p.number = number0;
        p.name = text(row, partName);
      }
      p.arm = armState(row, partState);
      m_partitions.push_back(std::move(p));
      lastObject = objectId;
      lastNumber = number0;
    }
    TObjPartRec& p = m_partitions.last();
    // Once a partition is in alarm its later rows are skipped; a NULL partition or zone state
    // never raises an alarm.
    if (p.inAlarm || isNull(row, partState) || isNull(row, zoneState)) continue;
    const qint64 state = number(row, zoneState);
    const qint64 zone = number(row, zoneNumber);
    const qint64 alarmId = number(row, alarmIdCol, -1);
    const qint64 resetId = number(row, resetIdCol, 0);
    // An alarm lasts until a reset with an id at or above the alarm's is stored.
    const bool alarm = (state == 1 && (zone != 0 || p.number > 0)) || resetId < alarmId;
    if (!alarm) continue;
    p.inAlarm = true;
    // The owning object is flagged as well; ObjectSquareColor and the restore check for the system
    // partition read that flag.
    if (const auto i = m_index.constFind(objectId); i != m_index.constEnd()) m_objects[*i].inAlarm = true;
  }
  return {};
}

TResult TObjectMap::filterFor(TDBConnection& conn, const TXqmUser& user) {
  // Users who may see all objects get full copies of both lists.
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
    // Ids that are not on the map, and ids seen before, are skipped; shown objects follow the
    // query's id order.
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
