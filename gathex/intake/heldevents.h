#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

class TDBConnection;
class TLogger;

// A burglary event held back by a terminal's entry delay. The terminal was told "stored", so it
// lives in the table sgn_held until it is released (stored as an ordinary event) or cancelled by
// an opening of its partition. Times are the receiving server's clock.
struct THeldEvent {
  qint64 id = 0;
  int objectId = -1;
  int partition = 0;
  QString contactId;
  QDateTime realDate;   // the event's own time, as the terminal gave it
  QDateTime releaseAt;
  QString comment;
  QString phone;
};

// Writes a held event (committed when it returns true) and sets its id.
bool HoldEvent(TDBConnection& conn, TLogger& log, THeldEvent* event, const QDateTime& now);
// Stores the event through the intake and deletes its row in one transaction. True also when the
// row is already gone (released or cancelled elsewhere): the row lock makes sure that only one
// releaser stores it.
bool ReleaseHeldEvent(TDBConnection& conn, TLogger& log, qint64 id);
// An opening: the held events of the object's partition are cancelled.
bool CancelHeldEvents(TDBConnection& conn, TLogger& log, int objectId, int partition);
// Releases every held event due at `now`, oldest first; the number released, or -1 when the
// database failed (what was released before stays released).
int ReleaseDueHeldEvents(TDBConnection& conn, TLogger& log, const QDateTime& now);
// Held events of an object, oldest first (a reconnecting terminal takes them over).
bool ReadHeldEvents(TDBConnection& conn, TLogger& log, int objectId, QList<THeldEvent>* out);
