/*
 * TObjectRow keeps one obj row as a column-to-value map under the server's own column spellings
 * and finds columns case-insensitively. It records changed columns in the order they were first
 * changed. save() writes them in one UPDATE together with d2. An id of 0 means no row is loaded.
 */
#include "xqm6/card/objectrow.h"

#include "shared/db/dbconnection.h"

TResult TObjectRow::load(TDBConnection& conn, int objectId) {
  // Everything is reset first, so a failed load leaves loaded() false and nothing changed.
  m_id = 0;
  m_values.clear();
  m_changed.clear();
  TIterator it;
  if (!conn.open(QStringLiteral("select * from obj where id=:id"), {{QStringLiteral("id"), objectId}}, &it))
    return TResult::Fail(QStringLiteral("TObjectRow::load"), conn.lastError());
  if (!it.next()) return TResult::Fail(QStringLiteral("TObjectRow::load"), QStringLiteral("Объект %1 не найден").arg(objectId));
  for (const QString& c : it.result()->columns) {
    const QVariant v = it.get(c);
    m_values.insert(c, v);
  }
  m_id = objectId;
  return {};
}

// A linear case-insensitive scan: "ID" finds "id". An unknown column gives an empty key, which
// value() and setValue() treat as missing.
QString TObjectRow::key(const QString& column) const {
  for (auto it = m_values.begin(); it != m_values.end(); ++it)
    if (it.key().compare(column, Qt::CaseInsensitive) == 0) return it.key();
  return QString();
}

QVariant TObjectRow::value(const QString& column) const {
  const QString k = key(column);
  return k.isEmpty() ? QVariant() : m_values.value(k);
}

bool TObjectRow::setValue(const QString& column, const QVariant& v) {
  const QString k = key(column);
  if (k.isEmpty() || k.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) return false;
  const QVariant old = m_values.value(k);
  // Values are compared as strings, so 5 and "5" are the same and nothing is recorded. A null and
  // a non-null value always differ.
  const bool same = (old.isNull() && v.isNull()) || (!old.isNull() && !v.isNull() && old.toString() == v.toString());
  if (same) return true;
  m_values.insert(k, v);
  // A column is listed once, in order of its first change.
  if (!m_changed.contains(k)) m_changed << k;
  return true;
}

TResult TObjectRow::save(TDBConnection& conn) {
  if (!loaded()) return {};
  // Column names are the server's own (from the row it returned), values are bound.
  QStringList sets;
  TSqlParams p{{QStringLiteral("id"), m_id}};
  for (int i = 0; i < m_changed.size(); ++i) {
    const QString name = QStringLiteral("v%1").arg(i);
    QString col = m_changed[i];
    col.replace(QLatin1Char('`'), QStringLiteral("``"));
    // Changed columns name and tel give "`name` = :v0, `tel` = :v1, d2 = now()".
    sets << QStringLiteral("`%1` = :%2").arg(col, name);
    const QVariant v = m_values.value(m_changed[i]);
    // An empty string is written as NULL.
    p.insert(name, v.typeId() == QMetaType::QString && v.toString().isEmpty() ? QVariant() : v);
  }
  // d2 is set even when no column changed, so each save of a loaded row updates it.
  sets << QStringLiteral("d2 = now()");
  if (!conn.exec(QStringLiteral("update obj set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" where id = :id"), p))
    return TResult::Fail(QStringLiteral("TObjectRow::save"), conn.lastError());
  // Changes are cleared only after a successful write, so a failed save keeps them.
  m_changed.clear();
  return {};
}
