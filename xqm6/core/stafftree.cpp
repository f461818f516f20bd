#include "xqm6/core/stafftree.h"

#include <QSet>

#include "shared/db/dbconnection.h"

namespace {
bool childCount(TDBConnection& c, qint64 id, int* out, QString* error) {
  TIterator it;
  if (!c.open(QStringLiteral("select count(ID) as K from suser where (owner=:id) and (owner <> id)"),
              {{QStringLiteral("id"), id}}, &it)) {
    if (error) *error = c.lastError();
    return false;
  }
  *out = it.next() ? it.getInt(0) : 0;
  return true;
}
bool setCount(TDBConnection& c, qint64 id, int count, QString* error) {
  if (c.exec(QStringLiteral("update suser set xcount=:xcount where id=:id"),
             {{QStringLiteral("xcount"), qMax(0, count)}, {QStringLiteral("id"), id}}))
    return true;
  if (error) *error = c.lastError();
  return false;
}
}  // namespace

bool StaffDeleteRefusal(TDBConnection& conn, qint64 id, QString* refusal, bool* isError, QString* error) {
  refusal->clear();
  *isError = false;
  if (id == 0 || id == 1) {
    *refusal = QStringLiteral("Запрещено удалять пользователя с кодом %1").arg(id);
    return true;
  }
  int children = 0;
  if (!childCount(conn, id, &children, error)) return false;
  if (children > 0) {
    *refusal = QStringLiteral("Ошибка! Не могу удалить группу, т.к. в ней есть ещё %1 пользователей!").arg(children);
    *isError = true;
  }
  return true;
}

bool StaffDelete(TDBConnection& conn, qint64 id, qint64 owner, QString* error) {
  TDBTransaction tr(conn);
  int siblings = 0;
  if (!childCount(conn, owner, &siblings, error) || !setCount(conn, owner, siblings - 1, error)) return false;
  if (!conn.exec(QStringLiteral("delete from suser_on_objgr where id_suser=:id"), {{QStringLiteral("id"), id}}) ||
      !conn.exec(QStringLiteral("delete from suser where id=:id"), {{QStringLiteral("id"), id}}) || !tr.commit()) {
    if (error) *error = conn.lastError();
    return false;
  }
  return true;
}

bool StaffIsInSubtree(TDBConnection& conn, const QString& table, qint64 target, qint64 moved, QString* error) {
  QSet<qint64> seen;
  qint64 at = target;
  while (!seen.contains(at)) {
    if (at == moved) return true;
    seen.insert(at);
    TIterator it;
    if (!conn.open(QStringLiteral("select owner from ") + table + QStringLiteral(" where id=:id"),
                   {{QStringLiteral("id"), at}}, &it)) {
      if (error) *error = conn.lastError();
      return true;  // unknown: refuse the move
    }
    if (!it.next()) return false;
    const qint64 owner = it.getInt64(0);
    if (owner == at) return false;  // reached a root
    at = owner;
  }
  return false;
}

bool StaffMove(TDBConnection& conn, qint64 id, qint64 oldOwner, qint64 newOwner, QString* error) {
  TDBTransaction tr(conn);
  int oldCount = 0, newCount = 0;
  if (!childCount(conn, oldOwner, &oldCount, error) || !setCount(conn, oldOwner, oldCount - 1, error) ||
      !childCount(conn, newOwner, &newCount, error) || !setCount(conn, newOwner, newCount + 1, error))
    return false;
  if (!conn.exec(QStringLiteral("update suser set owner=:owner where id=:id"),
                 {{QStringLiteral("owner"), newOwner}, {QStringLiteral("id"), id}}) || !tr.commit()) {
    if (error) *error = conn.lastError();
    return false;
  }
  return true;
}

int StaffRecount(TDBConnection& conn, const QString& table) {
  TIterator rows;
  if (!conn.open(QStringLiteral("select ID,OWNER,XCOUNT from ") + table, {}, &rows) || !rows.next()) return 0;
  int changed = 0;
  do {
    const qint64 id = rows.getInt64(QStringLiteral("ID"));
    TIterator n;
    if (!conn.open(QStringLiteral("select Count(ID) from ") + table + QStringLiteral(" where (OWNER =:o) and (owner <> id)"),
                   {{QStringLiteral("o"), id}}, &n) || !n.next())
      continue;
    if (n.getInt(0) == rows.getInt(QStringLiteral("XCOUNT"))) continue;
    if (conn.exec(QStringLiteral("update ") + table + QStringLiteral(" set XCOUNT=:XC where id=:id"),
                  {{QStringLiteral("XC"), n.getInt(0)}, {QStringLiteral("id"), id}}))
      ++changed;
  } while (rows.next());
  return changed;
}
