/*
 * Object routines that every intake channel calls on its own session and log. Almost all are a
 * single parameterised statement on obj (or on cmdout, alarms, opr or object_signal_level) sent
 * through the local run and query helpers, which write the routine's error block on failure and
 * return false. Writers marked for two attempts go through retried, which hands MyRetry a wait
 * test built from the running flag that start-up registers with SetIntakeRunningFlag. Readers
 * leave their out-parameters untouched when the query fails or finds no row.
 */
#include "gathex/intake/intakeobjects.h"

#include <QList>

#include "shared/text/utf8text.h"
#include "shared/db/dbconnection.h"
#include "shared/db/dbparams.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "gathex/core/messageids.h"
#include "gathex/intake/intake.h"

namespace {

// Points at a flag owned by start-up, not by this file, so the flag must outlive every retrying
// call; null until SetIntakeRunningFlag is called.
std::atomic<const std::atomic<bool>*> g_running{nullptr};


// One statement; on failure the routine's error block.
bool run(TDBConnection& conn, TLogger& log, const QString& routine, const QString& sql,
         const TSqlParams& params, qint64* affected = nullptr) {
  if (conn.exec(sql, params, affected)) return true;
  WriteRoutineError(log, routine, conn.lastError());
  return false;
}

// Same contract as run but for a select: true means only that the query opened, and the caller
// still checks for a row with next().
bool query(TDBConnection& conn, TLogger& log, const QString& routine, const QString& sql,
           const TSqlParams& params, TIterator* it) {
  if (conn.open(sql, params, it)) return true;
  WriteRoutineError(log, routine, conn.lastError());
  return false;
}

// MyRetry receives the wait test from IntakeKeepWaiting, so the pause between attempts ends once
// the server's running flag is cleared.
bool retried(const std::function<bool()>& attempt) {
  return MyRetry(attempt, IntakeKeepWaiting());
}

}  // namespace

// Storing null again brings back the default in which the retry pauses are never cut short.
void SetIntakeRunningFlag(const std::atomic<bool>* running) { g_running = running; }

// The flag is read on each call rather than captured, so a test built before start-up registers
// the flag still follows it; with no flag registered it always answers keep waiting.
std::function<bool()> IntakeKeepWaiting() {
  return []() {
    const std::atomic<bool>* flag = g_running.load();
    return flag == nullptr || flag->load();
  };
}

bool MyCheckObjectExists(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyCheckObjectExists"), Utf8Text("select id FROM obj WHERE  id = :id"),
             {{Utf8Text("id"), objectId}}, &it))
    return false;
  // The default objectId + 1 guarantees that a null id column never equals the requested id, so
  // only a real matching row counts.
  return it.next() && it.getInt(Utf8Text("id"), objectId + 1) == objectId;
}

bool IsGuardedObject(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, Utf8Text("IsGuardedObject"), Utf8Text("select id_obs from obj where id=:id"),
             {{Utf8Text("id"), objectId}}, &it))
    return false;
  // A failed query or an absent object gives false, the same as an object whose id_obs is not 1.
  return it.next() && it.getInt(Utf8Text("id_obs")) == 1;
}

// Runs one insert that fills every listed column. d1 and d2 take the server's current time,
// opr_count is 0, and d4, d5 and point_date take the fixed date below. i12 comes from
// IntakeAutoCreateDelay and id_objgr depends on MySQLMode.
bool addObjToDB(TDBConnection& conn, TLogger& log, int objectId, bool startFlag,
                const QString& password) {
  const QDateTime d2006(QDate(2006, 1, 1), QTime(0, 0));
  const QVariant null;
  TSqlParams p{{Utf8Text("id"), objectId},
               {Utf8Text("obj"), QString::number(objectId)},
               {Utf8Text("id_pic"), 16},
               {Utf8Text("id_obs"), 1},
               {Utf8Text("d4"), d2006},
               {Utf8Text("d5"), d2006},
               {Utf8Text("point_date"), d2006},
               {Utf8Text("id_cnt"), 2},
               {Utf8Text("i1"), 230},
               {Utf8Text("i2"), 300},
               {Utf8Text("i3"), 0},
               {Utf8Text("i5"), 5},
               {Utf8Text("i6"), 3},
               {Utf8Text("i7"), 6},
               {Utf8Text("i8"), 3},
               {Utf8Text("i12"), IntakeAutoCreateDelay.load()},
               {Utf8Text("id_gps"), 2},
               {Utf8Text("lat"), 0},
               {Utf8Text("lon"), 0},
               {Utf8Text("id_objgr"), MySQLMode ? 1 : 0},
               {Utf8Text("id_visible"), 1},
               {Utf8Text("period"), 2},
               {Utf8Text("inetPassword"), password.isEmpty() ? Utf8Text("?") : password},
               {Utf8Text("id_history"), 1},
               {Utf8Text("id_v1"), 2},
               {Utf8Text("id_v2"), 2},
               {Utf8Text("id_sld"), 2}};
  // The statement names these columns as placeholders, so each one is bound explicitly to a null
  // QVariant; without this the placeholders would have no values.
  for (const char* name : {"d3", "d6", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9",
                           "s10", "s11", "s12", "s13", "s14", "s15", "s16", "s17", "s18", "s19",
                           "s20", "s21", "s30", "i4"})
    p.insert(Utf8Text(name), null);
  const QString sql = Utf8Text(
      "insert into obj"
      "(id,obj,id_pic,id_obs,d1,d2,d3,d4,d5,d6,s1,s2,s3,s4,s5,s6,s7,s8,s9,s10,s11,s12,s13,s14,s15,"
      "s16,s17,s18,s19,s20,s21,s30,"
      "id_cnt,opr_count,i1,i2,i3,i4,i5,i6,i7,i8,i12,id_gps,lat,lon,point_date,id_objgr,id_visible,"
      "period,inetPassword,id_history,id_v1,id_v2,id_sld)"
      "values (:id,:obj,:id_pic,:id_obs,current_timestamp,current_timestamp,:d3,:d4,:d5,:d6,:s1,"
      ":s2,:s3,:s4,:s5,:s6,:s7,:s8,:s9,:s10,:s11,:s12,:s13,:s14,:s15,:s16,:s17,:s18,:s19,:s20,"
      ":s21,:s30,"
      ":id_cnt,0,:i1,:i2,:i3,:i4,:i5,:i6,:i7,:i8,:i12,:id_gps,:lat,:lon,:point_date,:id_objgr,"
      ":id_visible,:period,:inetPassword,:id_history,:id_v1,:id_v2,:id_sld);");
  // Without startFlag the insert joins whatever transaction the caller holds, so a failure leaves
  // the rollback decision to the caller.
  if (!startFlag) {
    if (conn.exec(sql, p)) return true;
    log.WriteErrorFrom(conn.lastError(), Utf8Text("addObjToDB"));
    return false;
  }
  // All three steps must succeed; if the transaction fails to start, the insert fails or the
  // commit fails, the same error line is written and false is returned.
  TDBTransaction tr(conn);
  if (tr.started() && conn.exec(sql, p) && tr.commit()) return true;
  log.WriteErrorFrom(conn.lastError(), Utf8Text("addObjToDB"));
  return false;
}

// Only the first row with a matching s17 is used.
bool GetIdOfPhone(TDBConnection& conn, TLogger& log, const QString& phone, int* objectId) {
  log.WriteLine(Utf8Text("BEGIN: GetIdOfPhone - Определение объекта по номеру телефона"));
  bool ok = false;
  TIterator it;
  if (query(conn, log, Utf8Text("GetIdOfPhone"), Utf8Text("select id from obj where (s17=:phone)"),
            {{Utf8Text("phone"), phone}}, &it) &&
      it.next()) {
    const int id = it.getInt(Utf8Text("id"));
    *objectId = id;
    // The id is written out even when it is rejected; it counts only when positive and not
    // kServerObjectId (for example 0 or the server object gives false while *objectId still
    // changes).
    ok = id > 0 && id != kServerObjectId;
  }
  log.WriteLine(Utf8Text("END: GetIdOfPhone"));
  return ok;
}

// Unlike GetIdOfPhone, this matches the same s17 column but takes the first match as it is, with
// no check against zero or the server object.
bool MyFindObjectBySim(TDBConnection& conn, TLogger& log, const QString& sim, int* objectId) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyFindObjectBySim"), Utf8Text("select id from obj where s17 = :sim limit 1"),
             {{Utf8Text("sim"), sim}}, &it) ||
      !it.next())
    return false;
  *objectId = it.getInt(Utf8Text("id"));
  return true;
}

// True when the object's s16 or its s17 equals the phone; a query error also gives false.
bool MyPhoneMatchesObject(TDBConnection& conn, TLogger& log, int objectId, const QString& phone) {
  TIterator it;
  return query(conn, log, Utf8Text("MyPhoneMatchesObject"),
               Utf8Text("select id from obj where id=:id and (s16=:phone or s17=:phone) limit 1"),
               {{Utf8Text("id"), objectId}, {Utf8Text("phone"), phone}}, &it) &&
         it.next();
}

bool MyLoginFromInernet(TDBConnection& conn, TLogger& log, int objectId, const QString& password) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyLoginFromInernet"),
             Utf8Text("select id from obj where (id=:id)and(inetPassword=:inetPassword)"),
             {{Utf8Text("id"), objectId}, {Utf8Text("inetPassword"), password}}, &it) ||
      !it.next())
    return false;
  const int id = it.getInt(Utf8Text("id"));
  // Same rejection of non-positive ids and kServerObjectId as GetIdOfPhone, applied after id and
  // password have both matched.
  return id > 0 && id != kServerObjectId;
}

// Uses the database server's clock (current_timestamp), not the local one.
bool MyUpdateOnlineDate(TDBConnection& conn, TLogger& log, int objectId) {
  return retried([&]() {
    return run(conn, log, Utf8Text("MyUpdateOnlineDate"),
               Utf8Text("update obj set d_online=current_timestamp where id=:id;"), {{Utf8Text("id"), objectId}});
  });
}

// These online setters run only once, unlike the retried writers.
bool MySetObjectOnline(TDBConnection& conn, TLogger& log, int objectId) {
  return run(conn, log, Utf8Text("MySetObjectOnline"), Utf8Text("update obj set online=true where id=:id"),
             {{Utf8Text("id"), objectId}});
}

bool MySetObjectOffline(TDBConnection& conn, TLogger& log, int objectId) {
  return run(conn, log, Utf8Text("MySetObjectOffline"), Utf8Text("update obj set online=false where id=:id"),
             {{Utf8Text("id"), objectId}});
}

// No where clause, so every object row is marked offline.
bool MySetAllObjectsOffline(TDBConnection& conn, TLogger& log) {
  return run(conn, log, Utf8Text("MySetAllObjectsOffline"), Utf8Text("update obj set online=false"), {});
}

// BEGIN and END lines bracket the update in the log whether or not both attempts fail.
bool MySeti11(TDBConnection& conn, TLogger& log, int objectId, int value) {
  log.WriteLine(Utf8Text("BEGIN: MySeti11 - Обновить состояние в таблице obj"));
  const bool ok = retried([&]() {
    return run(conn, log, Utf8Text("MySeti11"), Utf8Text("update obj set i11=:i11 where id=:id_obj"),
               {{Utf8Text("i11"), value}, {Utf8Text("id_obj"), objectId}});
  });
  log.WriteLine(Utf8Text("END: MySeti11 "));
  return ok;
}

// Reads column 0 of the first row; every SQL passed in must bind its object as :id_obj.
static bool readInt(TDBConnection& conn, TLogger& log, const char* routine, const char* sql,
                    int objectId, int* value) {
  TIterator it;
  if (!query(conn, log, Utf8Text(routine), Utf8Text(sql), {{Utf8Text("id_obj"), objectId}}, &it) || !it.next())
    return false;
  *value = it.getInt(0);
  return true;
}

bool MyGeti11(TDBConnection& conn, TLogger& log, int objectId, int* value) {
  return readInt(conn, log, "MyGeti11", "select i11 from obj where id=:id_obj", objectId, value);
}

bool MyGeti12(TDBConnection& conn, TLogger& log, int objectId, int* value) {
  return readInt(conn, log, "MyGeti12", "select i12 from obj where id=:id_obj", objectId, value);
}

bool MyWriteVersion(TDBConnection& conn, TLogger& log, int objectId, const QString& version) {
  return retried([&]() {
    return run(conn, log, Utf8Text("MyWriteVersion"),
               Utf8Text("update obj set s30=:VersionNumber where id=:id_obj"),
               {{Utf8Text("VersionNumber"), version}, {Utf8Text("id_obj"), objectId}});
  });
}

// Worked example: "FW 10.000.031" has its first space at index 2, so a = "10"; its first dot at
// index 5, so b = "000" = 0; and c = "031" = 31 > 27, which gives true.
bool TerminalVersionTextAtLeast(const QString& version) {
  auto number = [](const QString& t, bool* ok) {
    // Accepts only non-empty runs of ASCII digits, so a sign, a space or a letter makes the part
    // invalid rather than being parsed by toInt.
    bool digits = !t.isEmpty();
    for (QChar c : t) digits = digits && c.unicode() >= '0' && c.unicode() <= '9';
    *ok = digits;
    return digits ? t.toInt() : 0;
  };
  const int dot = version.indexOf(QLatin1Char('.'));
  const int space = version.indexOf(QLatin1Char(' '));
  // Both a dot and a space are needed; without either, the positions below would be meaningless
  // and the text is rejected.
  if (dot < 0 || space < 0) return false;
  bool okA = false, okB = false, okC = false;
  const int b = number(version.mid(dot + 1, 3), &okB);
  const int c = number(version.right(3), &okC);
  const int a = number(version.mid(space + 1, 2), &okA);
  // Any non-numeric part rejects the version before the numbers are compared.
  if (!okA || !okB || !okC) return false;
  return a == 10 && b == 0 && c > 27;
}

// An unknown object or a failed query counts as not at least the version.
bool MyTerminalVersionAtLeast(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyTerminalVersionAtLeast"), Utf8Text("select s30 from obj where id=:id"),
             {{Utf8Text("id"), objectId}}, &it) ||
      !it.next())
    return false;
  return TerminalVersionTextAtLeast(it.getString(Utf8Text("s30")));
}

bool MyUpdateObjectToControl(TDBConnection& conn, TLogger& log, int objectId, bool flag) {
  const QString sql = flag ? Utf8Text("update obj set d5=current_timestamp where id=:id_obj")
                           : Utf8Text("update obj set id_cnt=2 where id=:id_obj");
  // The statement is chosen once outside the lambda, so both attempts run the same update.
  return retried([&]() {
    return run(conn, log, Utf8Text("MyUpdateObjectToControl"), sql, {{Utf8Text("id_obj"), objectId}});
  });
}

namespace {

// The newest event of an object (sgn, else arc) that carries a real event, by id.
bool lastOfObject(TDBConnection& conn, TLogger& log, int objectId, const QString& name,
                  const QString& column, bool notNull, QVariant* out) {
  log.WriteLine(Utf8Text("Begin: ") + name);
  bool found = false;
  // sgn is searched first; arc is tried only when sgn has no matching row.
  for (const QString& table : {Utf8Text("sgn"), Utf8Text("arc")}) {
    const QString sql = Utf8Text("select ") + table + Utf8Text(".") + column + Utf8Text(" as x from ") + table +
                        Utf8Text(" where (") + table + Utf8Text(".id_obj = :id) and (") + table +
                        Utf8Text(".id_mes > 0) and (") + table + Utf8Text(".id_mes <= 9999) and (") + table +
                        Utf8Text(".id_mes != 6553) and (") + table + Utf8Text(".id_mes != 6563) and (") +
                        table + Utf8Text(".id_mes != 6571)") +
                        (notNull ? Utf8Text(" and (not (") + table + Utf8Text(".") + column + Utf8Text(" is null))")
                                 : QString()) +
                        Utf8Text(" order by ") + table + Utf8Text(".id desc limit 1");
    TIterator it;
    // A query error stops the search without trying arc, and the result stays not found.
    if (!query(conn, log, name, sql, {{Utf8Text("id"), objectId}}, &it)) break;
    // Only the newest row by id is read, and it must satisfy the id_mes filter above.
    if (it.next()) {
      *out = it.get(Utf8Text("x"));
      if (table == Utf8Text("sgn")) log.WriteLine(Utf8Text("Нашел запись в SGN"));
      found = true;
      break;
    }
    log.WriteLine(table == Utf8Text("sgn") ? Utf8Text("НЕ нашел запись в SGN, ищу в ARC")
                                    : Utf8Text("НЕ нашел запись в ARC"));
  }
  log.WriteLine(Utf8Text("End: ") + name);
  return found;
}

}  // namespace

bool MyGetLastRealDate(TDBConnection& conn, TLogger& log, int objectId, QDateTime* out) {
  QVariant v;
  if (!lastOfObject(conn, log, objectId, Utf8Text("MyGetLastRealDate"), Utf8Text("REAL_DATE"), true, &v))
    return false;
  *out = ParseDbDateTime(v.toByteArray());
  if (!out->isValid()) *out = v.toDateTime();
  return true;
}

// No not-null filter is applied here, so a row with a null ID_MES still counts and yields 0.
bool MyGetLastEvent(TDBConnection& conn, TLogger& log, int objectId, int* messageId) {
  QVariant v;
  if (!lastOfObject(conn, log, objectId, Utf8Text("MyGetLastEvent"), Utf8Text("ID_MES"), false, &v))
    return false;
  *messageId = v.toInt();
  return true;
}

// Only commands with cdate still in the future and sended null are considered, and the one with
// the earliest cdate wins.
bool MyGetCMD(TDBConnection& conn, TLogger& log, int objectId, int* cmd, int* i1) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyGetCMD"),
             Utf8Text("select * from cmdout where (cdate > current_timestamp ) and (id_obj=:id_obj) and "
               "(sended is null) order by cdate"),
             {{Utf8Text("id_obj"), objectId}}, &it) ||
      !it.next())
    return false;
  *cmd = it.getInt(Utf8Text("cmd"));
  *i1 = it.getInt(Utf8Text("i1"));
  return true;
}

// Marks every row of the object with this cmd and i1, whatever its cdate or its current sended
// value.
bool MySetiCMD(TDBConnection& conn, TLogger& log, int objectId, int cmd, int i1, int state) {
  return retried([&]() {
    return run(conn, log, Utf8Text("MySetiCMD"),
               Utf8Text("update cmdout set sended=:state where (id_obj=:id_obj) and (cmd =:cmd)  and "
                 "(i1 = :i1) "),
               {{Utf8Text("state"), state}, {Utf8Text("id_obj"), objectId}, {Utf8Text("cmd"), cmd}, {Utf8Text("i1"), i1}});
  });
}

// True only when the read succeeds and atest_state equals 2; a missing object or a failed query
// gives false.
bool MyAutotestFailed(TDBConnection& conn, TLogger& log, int objectId) {
  int v = 0;
  return readInt(conn, log, "MyAutotestFailed", "select atest_state from obj where id = :id_obj",
                 objectId, &v) &&
         v == 2;
}

bool MyAddSignalLevel(TDBConnection& conn, TLogger& log, int objectId, int level) {
  return run(conn, log, Utf8Text("MyAddSignalLevel"),
             Utf8Text("insert into object_signal_level (object_id, level) value (:id, :level)"),
             {{Utf8Text("id"), objectId}, {Utf8Text("level"), level}});
}

// Takes the row with the highest id, not a time column.
bool MyLastSignalLevel(TDBConnection& conn, TLogger& log, int objectId, int* level) {
  return readInt(conn, log, "MyLastSignalLevel",
                 "select level from object_signal_level where object_id=:id_obj order by id desc "
                 "limit 1",
                 objectId, level);
}

// Links an event row to the object; it does not check that the event id exists.
bool MyAddAlarmRow(TDBConnection& conn, TLogger& log, int eventId, int objectId) {
  return run(conn, log, Utf8Text("MyAddAlarmRow"),
             Utf8Text("insert into alarms (sgn_id, object_id) values(:sgn_id, :object_id)"),
             {{Utf8Text("sgn_id"), eventId}, {Utf8Text("object_id"), objectId}});
}

// Gives an empty string both when the object is missing and when the query fails, and trims the
// stored name.
QString MyObjectName(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyObjectName"), Utf8Text("select obj from obj where id=:id"),
             {{Utf8Text("id"), objectId}}, &it) ||
      !it.next())
    return {};
  return it.getString(Utf8Text("obj")).trimmed();
}

QString MyPersonName(TDBConnection& conn, TLogger& log, int user, int objectId) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyPersonName"),
             Utf8Text("select ppl from ppl where id_key=:key and id_obj=:id"),
             {{Utf8Text("key"), user}, {Utf8Text("id"), objectId}}, &it) ||
      !it.next())
    return {};
  return it.getString(Utf8Text("ppl")).trimmed();
}

// Ids of 0 or less and 9999 or more are left out of the result.
bool MyObjectsOfGroup(TDBConnection& conn, TLogger& log, int group, QList<int>* ids) {
  TIterator it;
  if (!query(conn, log, Utf8Text("MyObjectsOfGroup"),
             Utf8Text("select id from obj where (id > 0) and (id < 9999) and (i9 = :grp) order by id"),
             {{Utf8Text("grp"), group}}, &it))
    return false;
  // Cleared only after the query succeeds, so a failed call leaves the caller's list as it was.
  ids->clear();
  while (it.next()) ids->append(it.getInt(Utf8Text("id")));
  return true;
}

// xdate is the server's time and xuser is the database's user(), so neither is supplied by the
// caller.
bool MyWriteControlEventToDataBase(TDBConnection& conn, TLogger& log, int objectId, int result,
                                   const QString& text, const QString& comment,
                                   const QString& phone) {
  return run(conn, log, Utf8Text("MyWriteControlEventToDataBase"),
             Utf8Text("insert into opr(id_rez,xdate,xuser,gsm_phone,ceer,id_obj,comn) values "
               "(:id_rez,current_timestamp,user(),:gsm_phone,:ceer,:id_obj,:comn);"),
             {{Utf8Text("id_rez"), result},
              {Utf8Text("gsm_phone"), phone},
              {Utf8Text("ceer"), text},
              {Utf8Text("id_obj"), objectId},
              {Utf8Text("comn"), comment}});
}

// Picks the object under test control (id_obs = 1, id_cnt = 1) in the group with the oldest d5.
// Since MyUpdateObjectToControl with its flag set moves d5 to now, repeated calls cycle through
// the group.
bool GetObjectToControl(TDBConnection& conn, TLogger& log, int controlGroup, int* objectId,
                        QString* phone) {
  TIterator it;
  if (!query(conn, log, Utf8Text("GetObjectToControl"),
             Utf8Text("select id, s17 as PhoneNumber from obj "
               "where (id_obs=1)and(id_cnt=1)and(id>0)and(id<>9999)and(Control_Group=:Control_Group) "
               "order by d5"),
             {{Utf8Text("Control_Group"), controlGroup}}, &it) ||
      !it.next())
    return false;
  *objectId = it.getInt(Utf8Text("id"));
  *phone = it.getString(Utf8Text("PhoneNumber")).trimmed();
  return true;
}
