#pragma once
#include <QList>
#include <QString>

#include "shared/db/connectionpool.h"

// The filter panel's search: objects whose name begins with the typed text.
struct TFoundObject {
  int id = 0;
  QString name;
};
// The LIKE pattern: the trimmed text with "%" appended, except an empty text (which then finds only
// empty names) and "%" alone.
QString ObjectFilterPattern(const QString& text);
// Objects by the pattern, by name; the pool's query gives an empty list on any error.
QList<TFoundObject> FindObjects(TDBConnectionPool& pool, const QString& pattern);
// "AC" column: the object number as four digits.
QString ObjectAccountText(int id);
