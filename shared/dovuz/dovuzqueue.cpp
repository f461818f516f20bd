/*
 * Moves Dovuz messages through three tables. dovuz_queued holds messages waiting to be sent; each
 * is later copied to dovuz_delivered or dovuz_failed and deleted from the queue. All inserts share
 * one column list and one parameter list, bound from the message by messageParams, so the three
 * tables need these columns under the same names. Readers walk the queue in id order with a cursor
 * the caller keeps.
 */
#include "shared/dovuz/dovuzqueue.h"

#include "shared/db/dbconnection.h"

namespace {

TSqlParams messageParams(const TDovuzMessage& m) {
  // An invalid event time is stored as DovuzZeroTime, the same fallback that BuildDovuzMessage
  // uses.
  const QDateTime when = m.event_time.isValid() ? m.event_time : DovuzZeroTime();
  return {
      {QStringLiteral("event_guid"), m.event_guid},
      {QStringLiteral("event_type"), m.event_type},
      {QStringLiteral("event_time"), when},
      {QStringLiteral("source_guid"), m.source_guid},
      {QStringLiteral("config_status"), m.config_status},
      {QStringLiteral("who_guid"), m.who_guid},
      {QStringLiteral("event_info"), m.event_info},
      {QStringLiteral("event_card"), m.event_card},
      {QStringLiteral("gateway_id"), m.gateway_id},
      {QStringLiteral("sgn_id"), m.sgn_id},
      {QStringLiteral("automatic"), m.automatic},
  };
}

// kColumns and kValues must list the same names in the same order; a name in kValues that
// messageParams lacks makes the bind fail.
const char kColumns[] =
    "event_guid, event_type, event_time, source_guid, config_status, who_guid, event_info, "
    "event_card, gateway_id, sgn_id, automatic";
const char kValues[] =
    ":event_guid, :event_type, :event_time, :source_guid, :config_status, :who_guid, "
    ":event_info, :event_card, :gateway_id, :sgn_id, :automatic";

bool removeRow(TDBConnection& conn, int id, qint64* affected) {
  return conn.exec(QStringLiteral("delete from dovuz_queued where id = :id"),
                   {{QStringLiteral("id"), id}}, affected);
}

}  // namespace

bool DovuzQueueMessage(TDBConnection& conn, const TDovuzMessage& m, int* newId) {
  const QString sql = QStringLiteral("insert into dovuz_queued (%1) values (%2)")
                          .arg(QLatin1String(kColumns), QLatin1String(kValues));
  if (!conn.exec(sql, messageParams(m))) return false;
  // The new id is the connection's last insert id, narrowed to int.
  if (newId) *newId = static_cast<int>(conn.lastInsertId());
  return true;
}

bool DovuzReadQueued(TDBConnection& conn, int* lastId, TDovuzMessageArray* out, int limit) {
  // out is cleared before the query, so after a failure it is empty and lastId is unchanged.
  out->clear();
  TIterator it;
  // Only rows above lastId are read, oldest first and at most limit of them.
  if (!conn.open(QStringLiteral("select * from dovuz_queued where id > :last order by id asc "
                                "limit :limit"),
                 {{QStringLiteral("last"), *lastId}, {QStringLiteral("limit"), limit}}, &it))
    return false;
  // The cursor moves to the largest id read, so the next call continues after it; when no row
  // comes back, it stays where it was.
  for (bool row = it.next(); row; row = it.next()) {
    TDovuzMessage m;
    m.id = it.getInt(QStringLiteral("id"));
    m.event_guid = it.getString(QStringLiteral("event_guid"));
    m.event_type = it.getInt64(QStringLiteral("event_type"));
    m.event_time = it.getDateTime(QStringLiteral("event_time"));
    m.source_guid = it.getString(QStringLiteral("source_guid"));
    m.config_status = it.getInt(QStringLiteral("config_status"));
    m.who_guid = it.getString(QStringLiteral("who_guid"));
    m.event_info = it.getString(QStringLiteral("event_info"));
    m.event_card = it.getString(QStringLiteral("event_card"));
    m.created_at = it.getDateTime(QStringLiteral("created_at"));
    m.gateway_id = it.getInt(QStringLiteral("gateway_id"));
    m.sgn_id = it.getInt(QStringLiteral("sgn_id"));
    m.automatic = it.getInt(QStringLiteral("automatic"));
    out->push_back(m);
    *lastId = std::max(*lastId, m.id);
  }
  return true;
}

bool DovuzRemoveQueued(TDBConnection& conn, int id) { return removeRow(conn, id, nullptr); }

bool DovuzRecordDelivered(TDBConnection& conn, const TDovuzMessage& m, int resultCode) {
  TDBTransaction tx(conn);
  if (!tx.started()) return false;
  TSqlParams p = messageParams(m);
  // A message never read back from the queue has no created_at, so the current local time is used;
  // delivered_at comes from the server's now().
  p.insert(QStringLiteral("created_at"), m.created_at.isValid() ? QVariant(m.created_at)
                                                                : QVariant(QDateTime::currentDateTime()));
  p.insert(QStringLiteral("result_code"), resultCode);
  const QString sql =
      QStringLiteral("insert into dovuz_delivered (%1, created_at, delivered_at, result_code) "
                     "values (%2, :created_at, now(), :result_code)")
          .arg(QLatin1String(kColumns), QLatin1String(kValues));
  if (!conn.exec(sql, p)) return false;
  // m.id is 0 for a message that was never queued, so only the insert is made; otherwise the
  // delete runs in the same transaction, and a failure returns before commit.
  if (m.id > 0 && !removeRow(conn, m.id, nullptr)) return false;
  return tx.commit();
}

bool DovuzRecordFailed(TDBConnection& conn, const TDovuzMessage& m) {
  TDBTransaction tx(conn);
  if (!tx.started()) return false;
  const QString sql = QStringLiteral("insert into dovuz_failed (%1) values (%2)")
                          .arg(QLatin1String(kColumns), QLatin1String(kValues));
  if (!conn.exec(sql, messageParams(m))) return false;
  // Same shape as the delivered path, without the created_at, delivered_at and result_code
  // columns.
  if (m.id > 0 && !removeRow(conn, m.id, nullptr)) return false;
  return tx.commit();
}

qint64 DovuzMaxHandledSgnId(TDBConnection& conn) {
  qint64 best = 0;
  // A failed read of any table gives -1, even when earlier tables were read.
  for (const char* table : {"dovuz_queued", "dovuz_delivered", "dovuz_failed"}) {
    TIterator it;
    // The table names are fixed here, never outside input. Messages sent by hand are left out:
    // an operator may send a live event whose number is above archived events not yet scanned.
    if (!conn.open(QStringLiteral("select max(sgn_id) as `maximum` from %1 where automatic <> 0")
                       .arg(QLatin1String(table)),
                   {}, &it))
      return -1;
    // best starts at 0 and only grows, so the result is 0 or more unless a read fails.
    if (it.next()) best = std::max(best, it.getInt64(QStringLiteral("maximum"), 0));
  }
  return best;
}
