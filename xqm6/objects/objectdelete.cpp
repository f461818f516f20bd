/*
 * Removes an object and the rows that hang off it in a fixed order, binding the same :id to each
 * statement in turn inside one transaction. The first failing statement returns its error before
 * tx.commit() is reached.
 */
#include "xqm6/objects/objectdelete.h"

#include "shared/db/dbconnection.h"

namespace {
// The obj row comes last, after every table keyed by id_obj. object_signal_level names its key
// column object_id instead.
const char* const kStatements[] = {
    "delete from sgn where id_obj=:id",
    "delete from arc where id_obj=:id",
    "delete from pgr_on_obj where id_obj=:id",
    "delete from mgr_on_obj where id_obj=:id",
    "delete from zon where id_obj=:id",
    "delete from zone where id_obj=:id",
    "delete from object_last_state where id_obj=:id",
    "delete from razdel where id_obj=:id",
    "delete from dts_info where id_obj=:id",
    "delete from cmdout where id_obj=:id",
    "delete from ppl where id_obj=:id",
    "delete from opr where id_obj=:id",
    "delete from object_signal_level where object_id = :id",
    "delete from obj where id=:id",
};
}  // namespace

TResult DeleteObjectWithHistory(TDBConnection& conn, int objectId) {
  const QString source = QStringLiteral("DeleteObjectWithHistory");
  TDBTransaction tx(conn);
  if (!tx.started()) return TResult::Fail(source, conn.lastError());
  for (const char* sql : kStatements) {
    if (!conn.exec(QString::fromUtf8(sql), {{QStringLiteral("id"), objectId}})) return TResult::Fail(source, conn.lastError());
  }
  if (!tx.commit()) return TResult::Fail(source, conn.lastError());
  return {};
}
