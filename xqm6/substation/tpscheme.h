#pragma once
#include <QString>
#include <QVector>
#include <array>

#include "shared/result/result.h"
#include "xqm6/substation/pointstate.h"

class TDBConnection;

// Zone signs (zon.i1) of a substation's scheme.
enum TZoneSign : int {
  kSignOutTr1 = 3,      // "Выход ТР1"
  kSignOutOnTr1 = 4,    // "Выход ВКЛ ТР1"
  kSignOutAutoTr1 = 5,  // "Выход АВТ ТР1"
  kSignOutTr2 = 6,
  kSignOutOnTr2 = 7,
  kSignOutAutoTr2 = 8,
  kSignConsumer = 9,    // created and removed with its consumer
};

// The fixed caption of output box 0..5 (signs 3..8).
QString OutputCaption(int box);

// A transformer output box or a consumer of the scheme.
struct TTpPoint {
  bool present = false;  // an output box whose sign no zone has keeps its empty label
  QString text;          // zone name + ", №" + zone number (empty when the name is blank)
  TPointState state = TPointState::Unknown;
};

struct TTpScheme {
  bool hasRows = false;  // the object has zones at all
  std::array<TTpPoint, 6> outputs;
  QVector<TTpPoint> consumers;  // sign-9 zones in zone order; running numbers from 1
};

// The point's text: "name, №n", or empty for a blank name.
QString PointText(const QString& zoneName, int zoneNumber);
// Output boxes: c1 in alarm, c7 otherwise (unknown too); before any read, c4.
int OutputColorIndex(const TTpPoint& p);
// Consumers: c1 in alarm, c7 quiet, c4 unknown.
int ConsumerColorIndex(const TTpPoint& p);
// "Потребитель" or "Потребитель (text)".
QString ConsumerCaption(const TTpPoint& p);

// Reads the substation's zones with their signs and states. A zone that several partitions
// report is one point, in alarm when any of its rows is.
TResult LoadTpScheme(TDBConnection& conn, int objectId, TTpScheme* out);
