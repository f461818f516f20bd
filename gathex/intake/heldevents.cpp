/*
 * Keeps burglary events that an entry delay holds back in the table sgn_held until they are stored
 * or dropped. HoldEvent inserts a row. ReleaseHeldEvent locks one row, stores its Contact ID
 * through AddContactIdInTransaction and deletes the row, all in one transaction.
 * ReleaseDueHeldEvents runs that release for each row whose release time has passed.
 * CancelHeldEvents deletes a partition's rows, and every database failure is logged under the
 * routine's name.
 */
#include "gathex/intake/heldevents.h"

#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"

namespace {

// The columns rowOf reads; callers append their own where clause, which is why the text ends with
// a space.
const QString kSelect = QStringLiteral(
    "select id, id_obj, razdel, str1, real_date, release_at, comn, phone from sgn_held ");

THeldEvent rowOf(TIterator& it) {
  THeldEvent e;
  e.id = it.getInt64(QStringLiteral("id"), 0);
  e.objectId = it.getInt(QStringLiteral("id_obj"));
  e.partition = it.getInt(QStringLiteral("razdel"));
  e.contactId = it.getString(QStringLiteral("str1"));
  e.realDate = it.getDateTime(QStringLiteral("real_date"));
  e.releaseAt = it.getDateTime(QStringLiteral("release_at"));
  e.comment = it.getString(QStringLiteral("comn"));
  e.phone = it.getString(QStringLiteral("phone"));
  return e;
}

// Logs the connection's last error under the routine name and returns false, so each failing
// branch can return its result directly.
bool failed(TLogger& log, const QString& routine, TDBConnection& conn) {
  WriteRoutineError(log, routine, conn.lastError());
  return false;
}

}  // namespace

bool HoldEvent(TDBConnection& conn, TLogger& log, THeldEvent* e, const QDateTime& now) {
  qint64 affected = 0;
  // Only exactly one inserted row counts as success; any other count takes the failure path even
  // when the statement ran.
  if (!conn.execPrepared(QStringLiteral("insert into sgn_held (id_obj, razdel, str1, real_date, "
                                        "held_at, release_at, comn, phone) values (:id_obj, "
                                        ":razdel, :str1, :real_date, :held_at, :release_at, "
                                        ":comn, :phone)"),
                         {{QStringLiteral("id_obj"), e->objectId},
                          {QStringLiteral("razdel"), e->partition},
                          {QStringLiteral("str1"), e->contactId},
                          {QStringLiteral("real_date"), e->realDate},
                          {QStringLiteral("held_at"), now},
                          {QStringLiteral("release_at"), e->releaseAt},
                          {QStringLiteral("comn"), e->comment},
                          {QStringLiteral("phone"), e->phone}},
                         &affected) ||
      affected != 1)
    return failed(log, QStringLiteral("HoldEvent"), conn);
  // The generated id is written back into the caller's event, for ReleaseHeldEvent and the log
  // line.
  e->id = conn.lastInsertId();
  log.WriteLine(QStringLiteral("held event %1 (%2) until %3")
                    .arg(e->id)
                    .arg(e->contactId, e->releaseAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
  return true;
}

bool ReleaseHeldEvent(TDBConnection& conn, TLogger& log, qint64 id) {
  const QString routine = QStringLiteral("ReleaseHeldEvent");
  TDBTransaction tr(conn);
  if (!tr.started()) return failed(log, routine, conn);
  TIterator it;
  // The row stays locked until commit, so a concurrent releaser of the same id waits and then
  // finds no row.
  if (!conn.openPrepared(kSelect + QStringLiteral("where id=:id for update"),
                         {{QStringLiteral("id"), id}}, &it))
    return failed(log, routine, conn);
  if (!it.next()) return true;  // released or cancelled already
  const THeldEvent e = rowOf(it);
  // The event is stored with rid 0, no receiver line, an empty note and a Surgard line built from
  // the Contact ID. The delete and commit run only after a successful store, so a failure leaves
  // the row held.
  if (!AddContactIdInTransaction(conn, log, e.contactId, ContactIdToSurgardLine(e.contactId), 0,
                                 false, e.realDate, e.comment, QString(), e.phone) ||
      !conn.execPrepared(QStringLiteral("delete from sgn_held where id=:id"),
                         {{QStringLiteral("id"), id}}) ||
      !tr.commit())
    return failed(log, routine, conn);
  log.WriteLine(QStringLiteral("released held event %1 (%2)").arg(id).arg(e.contactId));
  return true;
}

bool CancelHeldEvents(TDBConnection& conn, TLogger& log, int objectId, int partition) {
  qint64 affected = 0;
  if (!conn.execPrepared(QStringLiteral("delete from sgn_held where id_obj=:id_obj and razdel=:razdel"),
                         {{QStringLiteral("id_obj"), objectId}, {QStringLiteral("razdel"), partition}},
                         &affected))
    return failed(log, QStringLiteral("CancelHeldEvents"), conn);
  // Zero deleted rows is a normal opening with nothing held and is not logged.
  if (affected > 0)
    log.WriteLine(QStringLiteral("opening of partition %1: %2 held event(s) cancelled")
                      .arg(partition)
                      .arg(affected));
  return true;
}

int ReleaseDueHeldEvents(TDBConnection& conn, TLogger& log, const QDateTime& now) {
  QList<qint64> due;
  {
    TIterator it;
    // Only rows strictly before now are due; ordering by id releases the oldest first.
    if (!conn.openPrepared(QStringLiteral("select id from sgn_held where release_at < :now order by id"),
                           {{QStringLiteral("now"), now}}, &it)) {
      failed(log, QStringLiteral("ReleaseDueHeldEvents"), conn);
      return -1;
    }
    while (it.next()) due.append(it.getInt64(QStringLiteral("id"), 0));
  }
  int released = 0;
  // Each release commits on its own, so stopping at the first failure keeps the earlier releases
  // stored.
  for (qint64 id : due) {
    if (!ReleaseHeldEvent(conn, log, id)) return -1;
    ++released;
  }
  return released;
}

bool ReadHeldEvents(TDBConnection& conn, TLogger& log, int objectId, QList<THeldEvent>* out) {
  out->clear();
  TIterator it;
  if (!conn.openPrepared(kSelect + QStringLiteral("where id_obj=:id_obj order by id"),
                         {{QStringLiteral("id_obj"), objectId}}, &it))
    return failed(log, QStringLiteral("ReadHeldEvents"), conn);
  while (it.next()) out->append(rowOf(it));
  return true;
}
