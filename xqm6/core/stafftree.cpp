/*
 * Maintains tree-shaped tables in the database. It checks whether a node may be deleted, deletes
 * or moves a node while keeping the parents' xcount in step, walks owner links so that a node is
 * not moved under itself, and recounts every xcount. The helpers count a node's children, leaving
 * out a root row that owns itself, and store a count. StaffDelete and StaffMove run their steps
 * inside one TDBTransaction, and a failing step stops the chain before commit.
 */
#include "xqm6/core/stafftree.h"

#include <QSet>

#include "shared/db/dbconnection.h"

namespace {
// The routine name becomes the failure's source and the connection's last error its text.
TResult failure(TDBConnection& c, const char* routine) {
  return TResult::Fail(QString::fromUtf8(routine), c.lastError());
}
// The owner <> id term keeps a root, whose owner is itself, out of its own count; no row returned
// counts as 0.
bool childCount(TDBConnection& c, qint64 id, int* out) {
  TIterator it;
  if (!c.open(QStringLiteral("select count(ID) as K from suser where (owner=:id) and (owner <> id)"),
              {{QStringLiteral("id"), id}}, &it))
    return false;
  *out = it.next() ? it.getInt(0) : 0;
  return true;
}
// A count below zero, as when a parent's last child goes, is stored as 0.
bool setCount(TDBConnection& c, qint64 id, int count) {
  return c.exec(QStringLiteral("update suser set xcount=:xcount where id=:id"),
                {{QStringLiteral("xcount"), qMax(0, count)}, {QStringLiteral("id"), id}});
}
}  // namespace

TResult StaffDeleteRefusal(TDBConnection& conn, qint64 id, QString* refusal, bool* isError) {
  refusal->clear();
  *isError = false;
  // Rows 0 and 1 get a plain notice, with isError left false.
  if (id == 0 || id == 1) {
    *refusal = QStringLiteral("Запрещено удалять пользователя с кодом %1").arg(id);
    return {};
  }
  int children = 0;
  // A failed count query is returned as a failure, not as a refusal.
  if (!childCount(conn, id, &children)) return failure(conn, "StaffDeleteRefusal");
  if (children > 0) {
    *refusal = QStringLiteral("Ошибка! Не могу удалить группу, т.к. в ней есть ещё %1 пользователей!").arg(children);
    *isError = true;
  }
  return {};
}

TResult StaffDelete(TDBConnection& conn, qint64 id, qint64 owner) {
  TDBTransaction tr(conn);
  int siblings = 0;
  // The parent's children are counted before the delete, so count minus one is the number left
  // after it.
  if (!childCount(conn, owner, &siblings) || !setCount(conn, owner, siblings - 1) ||
      !conn.exec(QStringLiteral("delete from suser_on_objgr where id_suser=:id"), {{QStringLiteral("id"), id}}) ||
      !conn.exec(QStringLiteral("delete from suser where id=:id"), {{QStringLiteral("id"), id}}) || !tr.commit())
    return failure(conn, "StaffDelete");
  return {};
}

TResult StaffIsInSubtree(TDBConnection& conn, const QString& table, qint64 target, qint64 moved, bool* inside) {
  *inside = false;
  QSet<qint64> seen;
  qint64 at = target;
  // The seen set ends the walk if owner links form a loop, with inside left false.
  while (!seen.contains(at)) {
    if (at == moved) {
      *inside = true;
      return {};
    }
    seen.insert(at);
    TIterator it;
    if (!conn.open(QStringLiteral("select owner from ") + table + QStringLiteral(" where id=:id"),
                   {{QStringLiteral("id"), at}}, &it)) {
      *inside = true;  // unknown: refuse the move
      return failure(conn, "StaffIsInSubtree");
    }
    // A missing row ends the chain without reaching moved.
    if (!it.next()) return {};
    const qint64 owner = it.getInt64(0);
    if (owner == at) return {};  // reached a root
    at = owner;
  }
  return {};
}

TResult StaffMove(TDBConnection& conn, qint64 id, qint64 oldOwner, qint64 newOwner) {
  TDBTransaction tr(conn);
  int oldCount = 0, newCount = 0;
  // Both counts are read before owner changes, so old minus one and new plus one are the counts
  // after the move.
  if (!childCount(conn, oldOwner, &oldCount) || !setCount(conn, oldOwner, oldCount - 1) ||
      !childCount(conn, newOwner, &newCount) || !setCount(conn, newOwner, newCount + 1) ||
      !conn.exec(QStringLiteral("update suser set owner=:owner where id=:id"),
                 {{QStringLiteral("owner"), newOwner}, {QStringLiteral("id"), id}}) ||
      !tr.commit())
    return failure(conn, "StaffMove");
  return {};
}

int StaffRecount(TDBConnection& conn, const QString& table) {
  TIterator rows;
  // No rows, or a failed query, gives 0.
  if (!conn.open(QStringLiteral("select ID,OWNER,XCOUNT from ") + table, {}, &rows) || !rows.next()) return 0;
  int changed = 0;
  do {
    const qint64 id = rows.getInt64(QStringLiteral("ID"));
    TIterator n;
    if (!conn.open(QStringLiteral("select Count(ID) from ") + table + QStringLiteral(" where (OWNER =:o) and (owner <> id)"),
                   {{QStringLiteral("o"), id}}, &n) || !n.next())
      continue;
    // Example: a row with XCOUNT 3 and two children is rewritten to 2 and counted; rows that
    // already match are left alone.
    if (n.getInt(0) == rows.getInt(QStringLiteral("XCOUNT"))) continue;
    if (conn.exec(QStringLiteral("update ") + table + QStringLiteral(" set XCOUNT=:XC where id=:id"),
                  {{QStringLiteral("XC"), n.getInt(0)}, {QStringLiteral("id"), id}}))
      ++changed;
  } while (rows.next());
  return changed;
}
