/*
 * Builds the LIKE pattern for the filter panel, runs the name search through the connection pool,
 * and formats object numbers for the AC column.
 */
#include "tabulon/core/objectfilter.h"

QString ObjectFilterPattern(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t == u"%") return t;
  return t + u'%';
}

QList<TFoundObject> FindObjects(TDBConnectionPool& pool, const QString& pattern) {
  QList<TFoundObject> out;
  TIterator it = pool.query(
      QStringLiteral("select o.id, o.obj as name from obj as o where o.obj like :pattern  and o.id > 0 and o.id <> 9999 "
                     "order by o.obj "),
      {{QStringLiteral("pattern"), pattern}});
  while (it.next()) out.push_back({it.getInt(QStringLiteral("id")), it.getString(QStringLiteral("name"))});
  return out;
}

// Zero-padded to width four: 7 gives "0007", while 12345 keeps all five digits.
QString ObjectAccountText(int id) { return QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')); }
