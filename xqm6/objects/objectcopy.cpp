/*
 * Copies an object's card inside the database with insert ... select statements. The column lists
 * come from information_schema at run time, so the copies follow whatever columns the tables have.
 * CopyObjectCard and CopyObjectOwners each open a TDBTransaction and call tx.commit() only after
 * every statement has succeeded. Any failure returns early and skips the commit. CopyObjectCard
 * copies the obj row first and then its child tables; CopyObjectOwners copies only ppl.
 */
#include "xqm6/objects/objectcopy.h"

#include <QStringList>

#include "shared/db/dbconnection.h"

namespace {

// Column names of a table as the server reports them (never outside input), back-quoted.
bool tableColumns(TDBConnection& conn, const QString& table, QStringList* out) {
  TIterator it;
  if (!conn.open(QStringLiteral("select column_name from information_schema.columns "
                                "where table_schema = database() and table_name = :t order by ordinal_position"),
                 {{QStringLiteral("t"), table}}, &it))
    return false;
  out->clear();
  if (it.next()) {
    do out->append(it.getString(0));
    while (it.next());
  }
  // An empty list also counts as failure, so a table name that the schema does not know stops the
  // copy just like a query error.
  return !out->isEmpty();
}

// Back-quotes an identifier and doubles any back-quote inside it: a`b becomes `a``b`.
QString quoted(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + n + QLatin1Char('`');
}

// Copies the rows of a child table of one object to another: a new id (the counter) and the new
// id_obj, every other column as it was.
bool copyChildRows(TDBConnection& conn, const QString& table, int sourceId, int newId) {
  QStringList cols;
  if (!tableColumns(conn, table, &cols)) return false;
  // id_obj is bound to :dst so the copies belong to the new object. Both lists then grow in step,
  // so each value column lines up with its own name.
  QStringList names{QStringLiteral("`id_obj`")}, values{QStringLiteral(":dst")};
  for (const QString& c : cols) {
    if (c.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 ||
        c.compare(QLatin1String("id_obj"), Qt::CaseInsensitive) == 0)
      continue;
    names << quoted(c);
    values << quoted(c);
  }
  // %1 appears twice, once as the target table and once as the source table. "order by id" inserts
  // the copies in the source rows' order.
  const QString sql = QStringLiteral("insert into %1 (%2) select %3 from %1 where id_obj = :src order by id")
                          .arg(quoted(table), names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
  return conn.exec(sql, {{QStringLiteral("dst"), newId}, {QStringLiteral("src"), sourceId}});
}

}  // namespace

TResult CopyObjectCard(TDBConnection& conn, int sourceId, int newId) {
  const QString source = QStringLiteral("CopyObjectCard");
  TDBTransaction tx(conn);
  if (!tx.started()) return TResult::Fail(source, conn.lastError());
  QStringList cols;
  if (!tableColumns(conn, QStringLiteral("obj"), &cols)) return TResult::Fail(source, conn.lastError());
  QStringList names{QStringLiteral("`id`")}, values{QStringLiteral(":dst")};
  for (const QString& c : cols) {
    if (c.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) continue;
    names << quoted(c);
    values << quoted(c);
  }
  qint64 copied = 0;
  if (!conn.exec(QStringLiteral("insert into obj (%1) select %2 from obj where id = :src")
                     .arg(names.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
                 {{QStringLiteral("dst"), newId}, {QStringLiteral("src"), sourceId}}, &copied))
    return TResult::Fail(source, conn.lastError());
  // copied is the affected-row count. 0 means the source object does not exist, and the child
  // tables are then never touched.
  if (copied != 1) return TResult::Fail(source, QStringLiteral("object %1 not found").arg(sourceId));
  // The obj row for newId already exists when its zones, persons and groups are copied.
  for (const char* t : {"zon", "ppl", "mgr_on_obj", "pgr_on_obj"}) {
    if (!copyChildRows(conn, QString::fromLatin1(t), sourceId, newId)) return TResult::Fail(source, conn.lastError());
  }
  if (!tx.commit()) return TResult::Fail(source, conn.lastError());
  return {};
}

// Only adds rows. The destination keeps the persons it already has, so a second run adds the same
// persons again.
TResult CopyObjectOwners(TDBConnection& conn, int sourceId, int destinationId) {
  const QString source = QStringLiteral("CopyObjectOwners");
  TDBTransaction tx(conn);
  if (!tx.started()) return TResult::Fail(source, conn.lastError());
  if (!copyChildRows(conn, QStringLiteral("ppl"), sourceId, destinationId)) return TResult::Fail(source, conn.lastError());
  if (!tx.commit()) return TResult::Fail(source, conn.lastError());
  return {};
}
