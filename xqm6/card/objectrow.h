#pragma once
#include <QStringList>
#include <QVariantMap>

#include "shared/result/result.h"

class TDBConnection;

// The object row of a card ("select * from obj where id = :id"): the pages read and change its
// values; save() writes the changed columns and sets d2 to the server's present time.
class TObjectRow {
 public:
  TResult load(TDBConnection& conn, int objectId);
  int id() const { return m_id; }
  bool loaded() const { return m_id != 0; }
  QVariant value(const QString& column) const;
  QString text(const QString& column) const { return value(column).toString(); }
  // False for a column the row does not have.
  bool setValue(const QString& column, const QVariant& v);
  bool changed() const { return !m_changed.isEmpty(); }
  QStringList changedColumns() const { return m_changed; }
  const QVariantMap& values() const { return m_values; }
  TResult save(TDBConnection& conn);

 private:
  QString key(const QString& column) const;  // the row's own spelling of a column

  int m_id = 0;
  QVariantMap m_values;
  QStringList m_changed;
};
