#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class TDBConnection;

// One column of a Firebird table as the system tables describe it.
struct TFbColumn {
  QString name;
  int type = 0;         // RDB$FIELD_TYPE
  int length = 0;       // RDB$FIELD_LENGTH (bytes)
  int scale = 0;        // RDB$FIELD_SCALE (negative: decimal places)
  int subType = 0;      // RDB$FIELD_SUB_TYPE (blobs: 1 text; integers: 1 NUMERIC, 2 DECIMAL)
  int precision = 0;    // RDB$FIELD_PRECISION, 0 when unknown
  int charset = -1;     // RDB$CHARACTER_SET_ID, -1 when none
  int charLength = 0;   // RDB$CHARACTER_LENGTH, 0 when unknown
};

struct TFbTable {
  QString name;                // as Firebird keeps it (upper case)
  QList<TFbColumn> columns;    // in alphabetical order of name
  QStringList primaryKey;      // columns in key order; empty when none
  QString generator;           // the generator that numbers it, when it is a generator table

  bool isGeneratorTable() const { return !generator.isEmpty(); }
  const TFbColumn* column(const QString& name) const;
};

// Readers of the Firebird system tables. Each returns false with the text to show: the first
// line says which list failed, the engine's words follow.
namespace fbmeta {

// Generator tables: table name -> generator name.
bool ReadGenerators(TDBConnection& fb, QMap<QString, QString>* tables, QString* error);
// User tables (no views), without the four history tables.
bool ReadTables(TDBConnection& fb, QStringList* tables, QString* error);
// Primary keys: table -> columns in key order, without the four history tables.
bool ReadPrimaryKeys(TDBConnection& fb, QMap<QString, QStringList>* keys, QString* error);
// Columns of one table in alphabetical order.
bool ReadColumns(TDBConnection& fb, const QString& table, QList<TFbColumn>* columns, QString* error);
// Everything the structure script and the copy need, in table name order.
bool ReadDatabase(TDBConnection& fb, QList<TFbTable>* tables, QString* error);
// The tables that make up the terminal history in Firebird.
bool IsHistoryTable(const QString& table);
// Current value of a generator (false when it cannot be read).
bool ReadGeneratorValue(TDBConnection& fb, const QString& generator, qint64* value);

}  // namespace fbmeta
