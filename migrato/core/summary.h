#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// What the copy did to one table, for the report at the end.
struct TTableSummary {
  QString table;             // as in MySQL
  bool copied = true;        // false: left empty by the objects-only option
  qint64 sourceRows = -1;    // count in Firebird before the copy (-1: not counted)
  qint64 read = 0;           // rows read from Firebird
  qint64 written = 0;        // rows MySQL took
  qint64 dropped = 0;        // rows left out by rule (ID 0, incomplete history records)
  qint64 nulled = 0;         // values that could not be read as their kind and became NULL
  qint64 targetRows = -1;    // count in MySQL after the copy (-1: not counted)
  qint64 warnings = 0;       // warnings MySQL gave while loading
  double seconds = 0;        // time the copy of the table took
  QStringList notes;

  // Both sides agree: every row read is written or dropped by rule, and MySQL holds what was written.
  bool countsAgree() const;
};

// The table of the report: one line per table and a last line that says whether all agree.
QStringList SummaryLines(const QList<TTableSummary>& tables);
