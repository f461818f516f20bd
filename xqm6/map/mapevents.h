#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

#include "shared/result/result.h"
#include "xqm6/map/mapstate.h"

class TDBConnection;

// The latest event of an object or partition, from sgn or arc, whichever holds the newer one.
struct TMapEvent {
  bool found = false;
  QDateTime time;
  int objectId = 0;
  QString message;
  int partition = 0;
  int zone = 0;
  int background = 0;  // mes.i1 (0: the window's colour), a Windows colour value
  int textColor = 0;   // mes.i2
  // "%s [%.4d] %s (раздел: %d, зона %d)".
  QString text() const;
};

// partition < 0: the object's latest event.
TResult LatestMapEvent(TDBConnection& conn, int objectId, int partition, TMapEvent* out);

// Queues the command in cmdout for the partitions, each valid for 900 seconds from now, in one
// transaction.
TResult QueueMapCommand(TDBConnection& conn, int objectId, TMapCommand command, const QList<int>& partitions);
// The object's partitions numbered 1-98, the ones a whole-object command goes to.
TResult CommandPartitions(TDBConnection& conn, int objectId, QList<int>* out);

// Objects on line (plus those off line heard within the last minute) and all objects, without
// ids 0 or less and 9999.
TResult OnlineCount(TDBConnection& conn, int* online, int* total);
