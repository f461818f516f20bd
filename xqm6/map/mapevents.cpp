/*
 * Database queries behind the object map. They find an object's or partition's newest event in
 * both sgn and arc and keep the newer one, queue remote commands in cmdout, list the partitions a
 * whole-object command reaches, and count objects on line. Every failure comes back as a TResult
 * tagged TObjectMap that carries the connection's last error.
 */
#include "xqm6/map/mapevents.h"

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"

namespace {

TResult fail(TDBConnection& conn) { return TResult::Fail(QStringLiteral("TObjectMap"), conn.lastError()); }

// One table's newest event of the object (or partition); *ident 0 when none.
TResult newest(TDBConnection& conn, const QString& table, const QString& identColumn, int objectId, int partition,
               qint64* ident, TMapEvent* out) {
  // Table and id column are spliced into the text because they differ between sgn and arc; the
  // values are bound as parameters.
  QString sql = QStringLiteral("SELECT s.%1 as ident, m.mes as message, s.sdate as msg_date, s.razdel as part_num, "
                               "s.zona as zone_num, m.i1 as back_color, m.i2 as font_color  FROM %2 as s   "
                               "left join mes as m   on m.id = s.id_mes  where s.id_obj = :o")
                    .arg(identColumn, table);
  TSqlParams params{{QStringLiteral("o"), objectId}};
  // A negative partition leaves this filter off, so the newest event across all partitions is
  // taken.
  if (partition >= 0) {
    sql += QStringLiteral(" and s.razdel = :p");
    params.insert(QStringLiteral("p"), partition);
  }
  // The newest event is chosen by highest id, not by sdate.
  sql += QStringLiteral("  order by s.%1 desc  limit 1 ").arg(identColumn);
  TIterator it;
  if (!conn.open(sql, params, &it)) return fail(conn);
  *ident = 0;
  if (!it.next()) return {};
  *ident = it.getInt64(QStringLiteral("ident"));
  out->time = it.getDateTime(QStringLiteral("msg_date"));
  out->objectId = objectId;
  out->message = it.getString(QStringLiteral("message"));
  out->partition = it.getInt(QStringLiteral("part_num"));
  out->zone = it.getInt(QStringLiteral("zone_num"));
  out->background = it.getInt(QStringLiteral("back_color"));
  out->textColor = it.getInt(QStringLiteral("font_color"));
  return {};
}

}  // namespace

QString TMapEvent::text() const {
  return time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QString::asprintf(" [%.4d] ", objectId) + message +
         QStringLiteral(" (раздел: %1, зона %2)").arg(partition).arg(zone);
}

TResult LatestMapEvent(TDBConnection& conn, int objectId, int partition, TMapEvent* out) {
  *out = TMapEvent{};
  TMapEvent live, archived;
  qint64 liveId = 0, archivedId = 0;
  if (TResult r = newest(conn, QStringLiteral("sgn"), QStringLiteral("id"), objectId, partition, &liveId, &live); !r)
    return r;
  if (TResult r = newest(conn, QStringLiteral("arc"), QStringLiteral("id_sgn"), objectId, partition, &archivedId,
                         &archived);
      !r)
    return r;
  // The comparison treats sgn.id and arc.id_sgn as one sequence. With live 120 and archived 95 the
  // live event wins, and a tie goes to the archive. When both are 0 nothing was found.
  const bool liveWins = liveId > archivedId;
  const qint64 best = liveWins ? liveId : archivedId;
  if (best <= 0) return {};
  *out = liveWins ? live : archived;
  out->found = true;
  return {};
}

TResult QueueMapCommand(TDBConnection& conn, int objectId, TMapCommand command, const QList<int>& partitions) {
  TDBTransaction tr(conn);
  if (!tr.started()) return fail(conn);
  // Each partition gets its own row; an empty list commits a transaction with no inserts.
  for (int partition : partitions) {
    // cdate is the database server's current time plus 900 seconds.
    if (!conn.exec(QStringLiteral("insert into cmdout (id_obj,cdate,cmd,i1) values(:o,ADDTIME(now(), "
                                  "SEC_TO_TIME(900)),:c,:p )"),
                   {{QStringLiteral("o"), objectId},
                    {QStringLiteral("c"), static_cast<int>(command)},
                    {QStringLiteral("p"), partition}}))
      return fail(conn);
  }
  if (!tr.commit()) return fail(conn);
  return {};
}

TResult CommandPartitions(TDBConnection& conn, int objectId, QList<int>* out) {
  out->clear();
  TIterator it;
  if (!conn.open(QStringLiteral("SELECT r.id_obj as oid, r.razdel as name, r.n as part_number, r.state FROM razdel as r"
                                "  where r.id_obj = :o  order by r.n"),
                 {{QStringLiteral("o"), objectId}}, &it))
    return fail(conn);
  while (it.next()) {
    const int n = it.getInt(QStringLiteral("part_number"));
    // Numbers such as 0 and 99 are left out; the query returns the rows sorted by r.n.
    if (n >= 1 && n <= 98) out->push_back(n);
  }
  return {};
}

TResult OnlineCount(TDBConnection& conn, int* online, int* total) {
  TIterator it;
  // Both counts use the same id filter. For example, 50 objects with 40 on line plus 3 off line
  // heard 30 s ago give online 43 of total 50.
  if (!conn.open(QStringLiteral("SELECT count(id) as total_count, (select count(id) from obj where online and (id > 0) "
                                "and (id <> 9999)) as online_count  from obj  where (id > 0) and (id <> 9999)"),
                 {}, &it) ||
      !it.next())
    return fail(conn);
  *total = it.getInt(QStringLiteral("total_count"));
  *online = it.getInt(QStringLiteral("online_count"));
  // "Now() - 60" would subtract from the number yyyymmddhhmmss, which is no minute across a
  // minute's or hour's boundary: the last minute is asked for as an interval.
  TIterator recent;
  if (!conn.open(QStringLiteral("select count(id) as online_count from obj where (not online) and (id > 0) and "
                                "(id <> 9999)  and (D5 > date_sub(now(), interval 60 second))"),
                 {}, &recent) ||
      !recent.next())
    return fail(conn);
  *online += recent.getInt(QStringLiteral("online_count"));
  return {};
}
