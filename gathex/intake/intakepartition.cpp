/*
 * Keeps the razdel partition table, the zone rows of a partition and the arming_history rows in
 * step with arming events, and reports each arm or disarm to one process-wide listener.
 * setPartition is the single place where a state change is written and then announced through
 * NotifyPartitionState. MyPartitionAlarmRecovery ties these together: it takes the shared
 * connection and stores a built Contact ID event through the intake. Only then does it reset the
 * partition's zones.
 */
#include "gathex/intake/intakepartition.h"

#include <mutex>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "shared/text/utf8text.h"
#include "shared/db/dbconnection.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

namespace {

// Guards g_listener only; the listener itself is called outside the lock.
std::mutex g_listenerLock;
TPartitionListener g_listener;

bool run(TDBConnection& conn, TLogger& log, const char* routine, const char* sql,
         const TSqlParams& params) {
  if (conn.exec(Utf8Text(sql), params)) return true;
  WriteRoutineError(log, Utf8Text(routine), conn.lastError());
  return false;
}

// Armed sets state 3 and disarmed sets state 1, each with Now(). The state<> test leaves rows
// already in that state untouched.
bool setPartition(TDBConnection& conn, TLogger& log, int objectId, int partition, bool armed) {
  const bool ok = armed ? run(conn, log, "MySetPartitionArmed",
                              "update razdel set state=3, state_change_time=Now() where "
                              "id_obj=:id and n=:n and state<>3",
                              {{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}})
                        : run(conn, log, "MySetPartitionDisarmed",
                              "update razdel set state=1, state_change_time=Now() where "
                              "id_obj=:id and n=:n and state<>1",
                              {{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}});
  // The listener is told on every successful statement, even when no row changed because the
  // partition was already in that state.
  if (ok) NotifyPartitionState(objectId, partition, armed, QDateTime::currentDateTime());
  return ok;
}

}  // namespace

void SetPartitionListener(TPartitionListener listener) {
  std::lock_guard lock(g_listenerLock);
  g_listener = std::move(listener);
}

// Copies the listener under the lock and calls the copy after releasing it, so a listener may
// itself call SetPartitionListener without deadlocking.
void NotifyPartitionState(int objectId, int partition, bool armed, const QDateTime& at) {
  TPartitionListener listener;
  {
    std::lock_guard lock(g_listenerLock);
    listener = g_listener;
  }
  if (listener) listener(objectId, partition, armed, at);
}

bool MyPartitionExists(TDBConnection& conn, TLogger& log, int objectId, int partition) {
  TIterator it;
  if (!conn.open(Utf8Text("select id from razdel where id_obj=:id and n=:n limit 1"),
                 {{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}}, &it)) {
    WriteRoutineError(log, Utf8Text("MyPartitionExists"), conn.lastError());
    return false;
  }
  return it.next();
}

// Returns true whether or not the insert succeeds; a failed insert shows up only as run's error
// block in the log.
bool MyAddPartition(TDBConnection& conn, TLogger& log, int objectId, int partition) {
  if (MyPartitionExists(conn, log, objectId, partition)) return true;
  run(conn, log, "MyAddPartition",
      "insert into razdel (id_obj, n, state, id_pic) value (:id, :n, 0, 0)",
      {{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}});
  return true;
}

bool MySetPartitionDisarmed(TDBConnection& conn, TLogger& log, int objectId, int partition) {
  return setPartition(conn, log, objectId, partition, false);
}

bool MySetPartitionArmed(TDBConnection& conn, TLogger& log, int objectId, int partition) {
  return setPartition(conn, log, objectId, partition, true);
}

// Runs in its own transaction. The newest history row of the object and partition is locked and
// closed by setting its `to`, then a new row opens from the same time.
bool MyAddArmingHistory(TDBConnection& conn, TLogger& log, int objectId, int partition,
                        bool armed, int messageId, const QDateTime& at) {
  TDBTransaction tr(conn);
  TIterator it;
  // The "for update" lock holds until commit, so a second call for the same partition waits here
  // instead of closing the same row twice.
  bool ok = tr.started() &&
            conn.open(Utf8Text("select id from arming_history where object_id=:id and part_num=:n "
                        "order by id desc limit 1 for update"),
                      {{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}}, &it);
  // With no earlier row, the update is skipped and only the new row is inserted.
  if (ok && it.next())
    ok = conn.exec(Utf8Text("update arming_history set `to`=:t where id=:hid"),
                   {{Utf8Text("t"), at}, {Utf8Text("hid"), it.getInt(Utf8Text("id"))}});
  ok = ok && conn.exec(Utf8Text("insert into arming_history (object_id, part_num, armed, `from`, "
                         "message_id) values(:id, :n, :armed, :t, :mes)"),
                       {{Utf8Text("id"), objectId},
                        {Utf8Text("n"), partition},
                        {Utf8Text("armed"), armed ? 1 : 0},
                        {Utf8Text("t"), at},
                        {Utf8Text("mes"), messageId}});
  if (ok && tr.commit()) return true;
  WriteRoutineError(log, Utf8Text("MyAddArmingHistory"), conn.lastError());
  return false;
}

bool MyResetPartitionZones(TDBConnection& conn, TLogger& log, int objectId, int partition) {
  const TSqlParams p{{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}};
  // Partition 0 also clears alarm_id and reset_id on its zones; any other partition only has its
  // zone state set to 3.
  if (partition == 0)
    return run(conn, log, "MyResetPartitionZones",
               "update zone set state = 3, alarm_id = null, reset_id = null where (id_obj = :id) "
               "and (n_razdel = :n)",
               p);
  return run(conn, log, "MyResetPartitionZones",
             "update zone set state = 3 where (id_obj = :id) and (n_razdel = :n)", p);
}

// Copies the zone's alarm_id into reset_id for the single zone n in that partition.
bool MyZoneResetToAlarm(TDBConnection& conn, TLogger& log, int objectId, int partition, int zone) {
  return run(conn, log, "MyZoneResetToAlarm",
             "update zone set reset_id = alarm_id where id_obj = :id and n_razdel = :n and n = :z",
             {{Utf8Text("id"), objectId}, {Utf8Text("n"), partition}, {Utf8Text("z"), zone}});
}

// Builds the Contact ID text for the object and partition, logs it and stores it as an ordinary
// event.
bool MyPartitionAlarmRecovery(TDBConMgr& shared, TLogger& log, int objectId, int partition) {
  const QString text = BuildContactIdText(objectId, 920, 3, partition, 0);
  log.WriteLine(QString::asprintf("manual partition alarm recovery: oid:%d, part:%d, ", objectId,
                                  partition) +
                Utf8Text("\"") + text + Utf8Text("\""));
  // Without a connection from the shared manager nothing is written, and leave is not called
  // because enter failed.
  if (!shared.enter()) {
    WriteErrorBlock(log, Utf8Text("manual partition alarm recovery was FAILED with error: "),
                    Utf8Text("no database connection"));
    return false;
  }
  TDBConnection& conn = shared.connection();
  bool ok = true;
  // A missing partition is only logged; ok stays true, so the call still reports success.
  if (!MyPartitionExists(conn, log, objectId, partition)) {
    log.WriteLine(QString::asprintf("partition %d does not exist", partition));
  } else if (!MyAddConactIDToDataBase(conn, log, text, ContactIdToSurgardLine(text), 0, false,
                                      QDateTime::currentDateTime())) {
    shared.addError(conn.lastError());
    WriteErrorBlock(log, Utf8Text("manual partition alarm recovery was FAILED with error: "),
                    conn.lastError());
    ok = false;
  } else {
    // Zones are reset only after the event has been stored, so a failed store leaves them in their
    // alarm state.
    ok = MyResetPartitionZones(conn, log, objectId, partition);
  }
  // Reached on every path after a successful enter, so the shared connection is always handed
  // back.
  shared.leave();
  return ok;
}
