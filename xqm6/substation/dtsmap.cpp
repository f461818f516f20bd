/*
 * Reads objects with their partitions and zones and folds the flat rows into a tree of РТП, lines
 * and substations. buildTree groups rows by РТП name, by РТП plus line, and by object id, keeping
 * the order in which they are first seen. colorIndex turns partition 1's state and the alarm flag
 * into a map colour.
 */
#include "xqm6/substation/dtsmap.h"

#include <QHash>

#include "shared/db/dbconnection.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/substation/pointstate.h"

namespace {

// The left joins keep an object without partitions or zones as one row whose n, rstate and zone
// columns are null.
const QString kSelect = QStringLiteral(
    "SELECT error_220v, obj.id, dts, branch, ts, r.n, r.state as rstate, z.state as zstate,\n"
    " z.alarm_id, z.reset_id\n"
    "FROM obj\n"
    "left join razdel as r\n"
    "on (r.id_obj = obj.id)\n"
    "left join zone as z\n"
    "on (z.id_obj = r.id_obj) and (z.n_razdel=r.n)\n");

// Objects with id -1 or 9999 are never read.
const QString kMapSql = kSelect + QStringLiteral("where (obj.id <> -1) and (obj.id <> 9999) order by dts, branch, ts, n");
const QString kSchemeSql =
    kSelect + QStringLiteral("where\n(dts = :dts) and (obj.id <> -1) and (obj.id <> 9999)\norder by branch, ts, n");

// Rows of one object come together unless two substations share a name on one line: the tree
// keys substations by id, so neither is split or merged with the other.
TResult buildTree(TIterator& it, QVector<TDts>* out) {
  out->clear();
  QHash<QString, int> dtsIndex;
  QHash<QString, int> lineIndex;  // dts + "\n" + branch
  QHash<int, int> substationIndex;  // object id -> position in its line (one line per object)
  while (it.next()) {
    const QString dts = it.getString(QStringLiteral("dts"));
    const QString branch = it.getString(QStringLiteral("branch"));
    // Rows with a blank РТП or line name are skipped before any node is made, so such objects
    // never appear.
    if (dts.trimmed().isEmpty() || branch.trimmed().isEmpty()) continue;
    const int id = it.getInt(QStringLiteral("id"));
    auto d = dtsIndex.constFind(dts);
    if (d == dtsIndex.constEnd()) {
      out->push_back(TDts{dts, {}});
      d = dtsIndex.insert(dts, out->size() - 1);
    }
    TDts& node = (*out)[*d];
    // The newline separator keeps two different name pairs from producing the same key when they
    // are simply concatenated.
    const QString lineKey = dts + QLatin1Char('\n') + branch;
    auto l = lineIndex.constFind(lineKey);
    if (l == lineIndex.constEnd()) {
      node.lines.push_back(TDtsLine{branch, {}});
      l = lineIndex.insert(lineKey, node.lines.size() - 1);
    }
    TDtsLine& line = node.lines[*l];
    auto s = substationIndex.constFind(id);
    if (s == substationIndex.constEnd()) {
      TDtsSubstation sub;
      sub.id = id;
      sub.name = it.getString(QStringLiteral("ts"));
      // Power failure is taken from the object's first row only; error_220v is an obj column, so
      // every row of the object repeats it.
      sub.mainsFailure = !it.isNull(QStringLiteral("error_220v")) && it.getInt(QStringLiteral("error_220v")) != 0;
      line.substations.push_back(sub);
      s = substationIndex.insert(id, line.substations.size() - 1);
    }
    TDtsSubstation& sub = line.substations[*s];
    // Only partition 1 decides arming. Several zone rows of partition 1 repeat its state, so the
    // last one read stands.
    if (!it.isNull(QStringLiteral("n")) && it.getInt(QStringLiteral("n")) == 1 && !it.isNull(QStringLiteral("rstate"))) {
      sub.hasPartition1 = true;
      sub.partition1State = it.getInt(QStringLiteral("rstate"));
    }
    // A zone row in alarm in any partition marks the whole substation.
    if (PointStateOf(it, QStringLiteral("zstate"), QStringLiteral("alarm_id"), QStringLiteral("reset_id")) ==
        TPointState::Alarm)
      sub.inAlarm = true;
  }
  return {};
}

}  // namespace

int TDtsSubstation::colorIndex() const {
  // Example: partition 1 in state 3 with a zone in alarm gives kMapAlarm. State 2, or no partition
  // 1 at all, gives kMapNoEvents.
  if (!hasPartition1) return kMapNoEvents;
  if (partition1State == 1) return kMapDisarmed;
  if (partition1State == 3) return inAlarm ? kMapAlarm : kMapArmed;
  return kMapNoEvents;
}

TResult LoadDtsMap(TDBConnection& conn, QVector<TDts>* out) {
  TIterator it;
  if (!conn.open(kMapSql, {}, &it)) return TResult::Fail(QStringLiteral("LoadDtsMap"), conn.lastError());
  return buildTree(it, out);
}

TResult LoadDtsScheme(TDBConnection& conn, const QString& dts, QVector<TDts>* out) {
  TIterator it;
  if (!conn.open(kSchemeSql, {{QStringLiteral("dts"), dts}}, &it))
    return TResult::Fail(QStringLiteral("LoadDtsScheme"), conn.lastError());
  return buildTree(it, out);
}
