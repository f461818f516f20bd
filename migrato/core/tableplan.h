#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "migrato/core/metadata.h"
#include "migrato/core/typemap.h"

// One column as it is created and copied.
struct TPlannedColumn {
  TFbColumn source;
  TColumnType type;
  bool autoIncrement = false;       // the ID of a generator table
  bool zeroBecomesMinusOne = false; // references to the root object group 0, which becomes -1
  bool zeroDropsRow = false;        // the ID 0 of a generator table: MySQL would number it anew
};

// One Firebird table as it is created in MySQL and copied.
struct TTablePlan {
  TFbTable source;
  QString mysqlName;
  QList<TPlannedColumn> columns;   // the columns that are created and copied
  QStringList notes;               // columns left out and why
  QString rangeKey;                // a whole-number primary key the rows can be read by, or empty

  bool hasAutoIncrementId() const;
};

QList<TTablePlan> PlanTables(const QList<TFbTable>& tables);

// The history table in MySQL: one row per record, its parts side by side.
QString HistoryTableName();

// The statements that create the tables: one CREATE TABLE per table with columns, the fixed
// history table, then the primary keys of the tables that do not get an auto-increment ID.
QStringList StructureScript(const QList<TTablePlan>& plans);
