#pragma once
#include <QString>
#include <QVector>

#include "shared/result/result.h"

class TDBConnection;

// One substation (ТП) as the РТП map shows it.
struct TDtsSubstation {
  int id = 0;
  QString name;                // obj.ts
  bool mainsFailure = false;   // obj.error_220v: the lightning picture
  bool hasPartition1 = false;  // partition 1 decides the arming state
  int partition1State = 0;     // razdel.state of partition 1 (1 disarmed, 3 armed)
  bool inAlarm = false;        // one of its zone rows is in alarm

  bool armed() const { return hasPartition1 && partition1State == 3; }
  // Object-map colour index: disarmed c2, armed c0 (c1 in alarm), anything else c4.
  int colorIndex() const;
};

// A feeder line (Ветка) of a РТП with its substations in the order read.
struct TDtsLine {
  QString name;  // obj.branch
  QVector<TDtsSubstation> substations;
};

// A distribution point (РТП) with its lines.
struct TDts {
  QString name;  // obj.dts
  QVector<TDtsLine> lines;
};

// Every РТП (the main window's "Карта РТП"). Objects with an empty dts or branch are left out.
TResult LoadDtsMap(TDBConnection& conn, QVector<TDts>* out);
// One РТП by name (the card's "Схема РТП"); empty when no object has it.
TResult LoadDtsScheme(TDBConnection& conn, const QString& dts, QVector<TDts>* out);
