/*
 * Turns one archived event into the object's live state. It sets the autotest state, then either
 * the mains flag or the partition and zone rows, the arming history, and the object's last state.
 * DeriveLiveState picks the branch from the message id and its message group in mes.
 * partitionState applies NextPartitionState to the razdel row, and zoneState sets the zone row.
 * Each failing step logs through fail and returns false.
 */
#include "gathex/periodic/livestate.h"

#include <algorithm>
#include <iterator>

#include "gathex/intake/intakepartition.h"
#include "gathex/core/messageids.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "shared/text/utf8text.h"

namespace {

// Logs with the ArcCopy source and returns false, so a call can be returned directly.
bool fail(TDBConnection& conn, TLogger& log) {
  log.WriteErrorFrom(conn.lastError(), Utf8Text("ArcCopy"));
  return false;
}

bool partitionState(TDBConnection& conn, TLogger& log, const TArcEvent& ev, int group,
                    const QDateTime& now) {
  const TSqlParams key{{Utf8Text("id"), ev.objectId}, {Utf8Text("n"), ev.partition}};
  TIterator it;
  if (!conn.open(Utf8Text("select state from razdel where (id_obj =:id) and (n=:n)"), key, &it))
    return fail(conn, log);
  // Stays 0 only when the branches below leave it so; it is also written to object_last_state.
  int next = 0;
  if (it.next()) {
    const int state = it.getInt(Utf8Text("state"));
    next = NextPartitionState(ev.messageId, group, state);
    // A partition in state 4 is never rewritten. Otherwise the row, zones and history change only
    // when the state actually changes.
    if (next != state && state != 4) {
      TSqlParams p = key;
      p.insert(Utf8Text("s"), next);
      if (!conn.exec(Utf8Text("update razdel set state=:s, state_change_time=Now() where (id_obj=:id) "
                       "and (n=:n)"),
                     p))
        return fail(conn, log);
      // A disarm resets every zone of the partition to state 3 and clears its alarm and reset ids.
      if (next == 1 &&
          !conn.exec(Utf8Text("update zone set state=:s, alarm_id=null, reset_id=null where "
                       "id_obj=:o and n_razdel=:n"),
                     {{Utf8Text("s"), 3}, {Utf8Text("o"), ev.objectId}, {Utf8Text("n"), ev.partition}}))
        return fail(conn, log);
      // A history failure returns false without a second log line here.
      if (!MyAddArmingHistory(conn, log, ev.objectId, ev.partition, next == 3, ev.messageId, now))
        return false;
    }
  } else {
    // An unknown partition is created from state 0. For example, an alarm (qualifier 1, group 1)
    // creates it armed (3), and an unmatched message creates it with state 0.
    next = NextPartitionState(ev.messageId, group, 0);
    TSqlParams p = key;
    p.insert(Utf8Text("s"), next);
    if (!conn.exec(Utf8Text("insert into razdel (id_obj,n, state, state_change_time) values(:id,:n, :s, "
                     "Now())"),
                   p))
      return fail(conn, log);
    if ((next == 1 || next == 3) &&
        !MyAddArmingHistory(conn, log, ev.objectId, ev.partition, next == 3, ev.messageId, now))
      return false;
  }
  // The notice goes out whenever the result is 1 or 3, even when the row was not changed.
  if (next == 1 || next == 3) NotifyPartitionState(ev.objectId, ev.partition, next == 3, now);
  // The object's last state; failures here do not matter.
  qint64 changed = 0;
  const TSqlParams last{{Utf8Text("s"), next}, {Utf8Text("id"), ev.objectId}};
  if (conn.exec(Utf8Text("update object_last_state set state=:s where id_obj=:id"), last, &changed) &&
      changed == 0)
    conn.exec(Utf8Text("insert ignore into object_last_state (id_obj, state) value (:id, :s)"), last);
  return true;
}

bool zoneState(TDBConnection& conn, TLogger& log, const TArcEvent& ev, int group) {
  // Only groups 1 and 2 touch zones: group 1 sets state 1 and records the event's sgn id as
  // alarm_id, and group 2 sets state 3.
  if (group != 1 && group != 2) return true;
  const int state = group == 1 ? 1 : 3;
  const TSqlParams key{{Utf8Text("id"), ev.objectId}, {Utf8Text("n"), ev.zone}, {Utf8Text("nr"), ev.partition}};
  TIterator it;
  if (!conn.open(Utf8Text("select state from zone where (id_obj=:id) and (n=:n) and (n_razdel=:nr)"), key,
                 &it))
    return fail(conn, log);
  // A missing zone row is inserted first, and the update below then runs on it as well.
  if (!it.next() &&
      !conn.exec(Utf8Text("insert into zone (n,id_obj,n_razdel, state) values(:n,:id_obj,:n_razdel,"
                   ":state)"),
                 {{Utf8Text("n"), ev.zone},
                  {Utf8Text("id_obj"), ev.objectId},
                  {Utf8Text("n_razdel"), ev.partition},
                  {Utf8Text("state"), state}}))
    return fail(conn, log);
  TSqlParams p = key;
  p.insert(Utf8Text("s"), state);
  if (group == 1) {
    p.insert(Utf8Text("aid"), ev.sgnId);
    if (!conn.exec(Utf8Text("update zone set state=:s, alarm_id=:aid where (id_obj=:id) and (n=:n) and "
                     "(n_razdel=:nr)"),
                   p))
      return fail(conn, log);
  } else if (!conn.exec(Utf8Text("update zone set state=:s where (id_obj=:id) and (n=:n) and "
                          "(n_razdel=:nr)"),
                        p)) {
    return fail(conn, log);
  }
  return true;
}

}  // namespace

int NextPartitionState(int messageId, int messageGroup, int state) {
  // The qualifier is the last decimal digit; for example, message id 1401 gives 1, so with group 3
  // the result is 1.
  const int qualifier = messageId % 10;
  if (qualifier == 1 && messageGroup == 3) return 1;
  if (qualifier == 1 && messageGroup == 1) return state == 1 ? 1 : 3;
  if (qualifier == 3 && messageGroup == 3) return 3;
  // Any other combination keeps the current state; for example, group 0 never changes it.
  return state;
}

bool DeriveLiveState(TDBConnection& conn, TLogger& log, const TArcEvent& ev,
                     const QDateTime& now) {
  const int m = ev.messageId;
  // Every event rewrites atest_state: 2 for a missing autotest, 1 for any other message.
  if (!conn.exec(Utf8Text("update obj set atest_state=:e where id = :id"),
                 {{Utf8Text("e"), m == kMsgAutotestMissing ? 2 : 1}, {Utf8Text("id"), ev.objectId}}))
    return fail(conn, log);
  const bool fault = std::ranges::find(kMainsFaultMessages, m) != std::end(kMainsFaultMessages);
  const bool restored = std::ranges::find(kMainsRestoredMessages, m) != std::end(kMainsRestoredMessages);
  if (fault || restored) {
    if (!conn.exec(Utf8Text("update obj set error_220v=:e where id = :id"),
                   {{Utf8Text("e"), fault}, {Utf8Text("id"), ev.objectId}}))
      return fail(conn, log);
    // Mains events stop here; they never reach the partition and zone steps.
    return true;
  }
  // Objects below 1 and the server's own object get no partition or zone state.
  if (ev.objectId < 1 || ev.objectId == kServerObjectId) return true;
  TIterator it;
  if (!conn.open(Utf8Text("select id_mesgrp from mes where id=:m"), {{Utf8Text("m"), m}}, &it))
    return fail(conn, log);
  // A message missing from mes gets group 0: the partition state stays as it is (a new row gets
  // 0), and zones are left alone.
  const int group = it.next() ? it.getInt(Utf8Text("id_mesgrp")) : 0;
  const bool partitionOk = partitionState(conn, log, ev, group, now);
  const bool zoneOk = zoneState(conn, log, ev, group);
  // Both steps run even when the first fails, so a partition failure does not skip the zone
  // update.
  return partitionOk && zoneOk;
}
