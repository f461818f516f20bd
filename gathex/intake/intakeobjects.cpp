#include "gathex/intake/intakeobjects.h"

#include <QList>

#include "shared/db/dbconnection.h"
#include "shared/db/dbparams.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "gathex/intake/intake.h"

namespace {

std::atomic<const std::atomic<bool>*> g_running{nullptr};

QString P(const char* name) { return QLatin1String(name); }

// One statement; on failure the routine's error block.
bool run(TDBConnection& conn, TLogger& log, const QString& routine, const QString& sql,
         const TSqlParams& params, qint64* affected = nullptr) {
  if (conn.exec(sql, params, affected)) return true;
  WriteRoutineError(log, routine, conn.lastError());
  return false;
}

bool query(TDBConnection& conn, TLogger& log, const QString& routine, const QString& sql,
           const TSqlParams& params, TIterator* it) {
  if (conn.open(sql, params, it)) return true;
  WriteRoutineError(log, routine, conn.lastError());
  return false;
}

bool retried(const std::function<bool()>& attempt) {
  return MyRetry(attempt, IntakeKeepWaiting());
}

}  // namespace

void SetIntakeRunningFlag(const std::atomic<bool>* running) { g_running = running; }

std::function<bool()> IntakeKeepWaiting() {
  return []() {
    const std::atomic<bool>* flag = g_running.load();
    return flag == nullptr || flag->load();
  };
}

bool MyCheckObjectExists(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, P("MyCheckObjectExists"), P("select id FROM obj WHERE  id = :id"),
             {{P("id"), objectId}}, &it))
    return false;
  return it.next() && it.getInt(P("id"), objectId + 1) == objectId;
}

bool IsGuardedObject(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, P("IsGuardedObject"), P("select id_obs from obj where id=:id"),
             {{P("id"), objectId}}, &it))
    return false;
  return it.next() && it.getInt(P("id_obs")) == 1;
}

bool addObjToDB(TDBConnection& conn, TLogger& log, int objectId, bool startFlag,
                const QString& password) {
  const QDateTime d2006(QDate(2006, 1, 1), QTime(0, 0));
  const QVariant null;
  TSqlParams p{{P("id"), objectId},
               {P("obj"), QString::number(objectId)},
               {P("id_pic"), 16},
               {P("id_obs"), 1},
               {P("d4"), d2006},
               {P("d5"), d2006},
               {P("point_date"), d2006},
               {P("id_cnt"), 2},
               {P("i1"), 230},
               {P("i2"), 300},
               {P("i3"), 0},
               {P("i5"), 5},
               {P("i6"), 3},
               {P("i7"), 6},
               {P("i8"), 3},
               {P("i12"), IntakeAutoCreateDelay.load()},
               {P("id_gps"), 2},
               {P("lat"), 0},
               {P("lon"), 0},
               {P("id_objgr"), MySQLMode ? 1 : 0},
               {P("id_visible"), 1},
               {P("period"), 2},
               {P("inetPassword"), password.isEmpty() ? P("?") : password},
               {P("id_history"), 1},
               {P("id_v1"), 2},
               {P("id_v2"), 2},
               {P("id_sld"), 2}};
  for (const char* name : {"d3", "d6", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9",
                           "s10", "s11", "s12", "s13", "s14", "s15", "s16", "s17", "s18", "s19",
                           "s20", "s21", "s30", "i4"})
    p.insert(P(name), null);
  const QString sql = P(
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
  if (!startFlag) {
    if (conn.exec(sql, p)) return true;
    log.WriteErrorFrom(conn.lastError(), P("addObjToDB"));
    return false;
  }
  TDBTransaction tr(conn);
  if (tr.started() && conn.exec(sql, p) && tr.commit()) return true;
  log.WriteErrorFrom(conn.lastError(), P("addObjToDB"));
  return false;
}

bool GetIdOfPhone(TDBConnection& conn, TLogger& log, const QString& phone, int* objectId) {
  log.WriteLine(P("BEGIN: GetIdOfPhone - Определение объекта по номеру телефона"));
  bool ok = false;
  TIterator it;
  if (query(conn, log, P("GetIdOfPhone"), P("select id from obj where (s17=:phone)"),
            {{P("phone"), phone}}, &it) &&
      it.next()) {
    const int id = it.getInt(P("id"));
    *objectId = id;
    ok = id > 0 && id != 9999;
  }
  log.WriteLine(P("END: GetIdOfPhone"));
  return ok;
}

bool MyFindObjectBySim(TDBConnection& conn, TLogger& log, const QString& sim, int* objectId) {
  TIterator it;
  if (!query(conn, log, P("MyFindObjectBySim"), P("select id from obj where s17 = :sim limit 1"),
             {{P("sim"), sim}}, &it) ||
      !it.next())
    return false;
  *objectId = it.getInt(P("id"));
  return true;
}

bool MyPhoneMatchesObject(TDBConnection& conn, TLogger& log, int objectId, const QString& phone) {
  TIterator it;
  return query(conn, log, P("MyPhoneMatchesObject"),
               P("select id from obj where id=:id and (s16=:phone or s17=:phone) limit 1"),
               {{P("id"), objectId}, {P("phone"), phone}}, &it) &&
         it.next();
}

bool MyLoginFromInernet(TDBConnection& conn, TLogger& log, int objectId, const QString& password) {
  TIterator it;
  if (!query(conn, log, P("MyLoginFromInernet"),
             P("select id from obj where (id=:id)and(inetPassword=:inetPassword)"),
             {{P("id"), objectId}, {P("inetPassword"), password}}, &it) ||
      !it.next())
    return false;
  const int id = it.getInt(P("id"));
  return id > 0 && id != 9999;
}

bool MyUpdateOnlineDate(TDBConnection& conn, TLogger& log, int objectId) {
  return retried([&]() {
    return run(conn, log, P("MyUpdateOnlineDate"),
               P("update obj set d_online=current_timestamp where id=:id;"), {{P("id"), objectId}});
  });
}

bool MySetObjectOnline(TDBConnection& conn, TLogger& log, int objectId) {
  return run(conn, log, P("MySetObjectOnline"), P("update obj set online=true where id=:id"),
             {{P("id"), objectId}});
}

bool MySetObjectOffline(TDBConnection& conn, TLogger& log, int objectId) {
  return run(conn, log, P("MySetObjectOffline"), P("update obj set online=false where id=:id"),
             {{P("id"), objectId}});
}

bool MySetAllObjectsOffline(TDBConnection& conn, TLogger& log) {
  return run(conn, log, P("MySetAllObjectsOffline"), P("update obj set online=false"), {});
}

bool MySeti11(TDBConnection& conn, TLogger& log, int objectId, int value) {
  log.WriteLine(P("BEGIN: MySeti11 - Обновить состояние в таблице obj"));
  const bool ok = retried([&]() {
    return run(conn, log, P("MySeti11"), P("update obj set i11=:i11 where id=:id_obj"),
               {{P("i11"), value}, {P("id_obj"), objectId}});
  });
  log.WriteLine(P("END: MySeti11 "));
  return ok;
}

static bool readInt(TDBConnection& conn, TLogger& log, const char* routine, const char* sql,
                    int objectId, int* value) {
  TIterator it;
  if (!query(conn, log, P(routine), P(sql), {{P("id_obj"), objectId}}, &it) || !it.next())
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
    return run(conn, log, P("MyWriteVersion"),
               P("update obj set s30=:VersionNumber where id=:id_obj"),
               {{P("VersionNumber"), version}, {P("id_obj"), objectId}});
  });
}

bool TerminalVersionTextAtLeast(const QString& version) {
  auto number = [](const QString& t, bool* ok) {
    bool digits = !t.isEmpty();
    for (QChar c : t) digits = digits && c.unicode() >= '0' && c.unicode() <= '9';
    *ok = digits;
    return digits ? t.toInt() : 0;
  };
  const int dot = version.indexOf(QLatin1Char('.'));
  const int space = version.indexOf(QLatin1Char(' '));
  if (dot < 0 || space < 0) return false;
  bool okA = false, okB = false, okC = false;
  const int b = number(version.mid(dot + 1, 3), &okB);
  const int c = number(version.right(3), &okC);
  const int a = number(version.mid(space + 1, 2), &okA);
  if (!okA || !okB || !okC) return false;
  return a == 10 && b == 0 && c > 27;
}

bool MyTerminalVersionAtLeast(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, P("MyTerminalVersionAtLeast"), P("select s30 from obj where id=:id"),
             {{P("id"), objectId}}, &it) ||
      !it.next())
    return false;
  return TerminalVersionTextAtLeast(it.getString(P("s30")));
}

bool MyUpdateObjectToControl(TDBConnection& conn, TLogger& log, int objectId, bool flag) {
  const QString sql = flag ? P("update obj set d5=current_timestamp where id=:id_obj")
                           : P("update obj set id_cnt=2 where id=:id_obj");
  return retried([&]() {
    return run(conn, log, P("MyUpdateObjectToControl"), sql, {{P("id_obj"), objectId}});
  });
}

namespace {

// The newest event of an object (sgn, else arc) that carries a real event, by id.
bool lastOfObject(TDBConnection& conn, TLogger& log, int objectId, const QString& name,
                  const QString& column, bool notNull, QVariant* out) {
  log.WriteLine(P("Begin: ") + name);
  bool found = false;
  for (const QString& table : {P("sgn"), P("arc")}) {
    const QString sql = P("select ") + table + P(".") + column + P(" as x from ") + table +
                        P(" where (") + table + P(".id_obj = :id) and (") + table +
                        P(".id_mes > 0) and (") + table + P(".id_mes <= 9999) and (") + table +
                        P(".id_mes != 6553) and (") + table + P(".id_mes != 6563) and (") +
                        table + P(".id_mes != 6571)") +
                        (notNull ? P(" and (not (") + table + P(".") + column + P(" is null))")
                                 : QString()) +
                        P(" order by ") + table + P(".id desc limit 1");
    TIterator it;
    if (!query(conn, log, name, sql, {{P("id"), objectId}}, &it)) break;
    if (it.next()) {
      *out = it.get(P("x"));
      if (table == P("sgn")) log.WriteLine(P("Нашел запись в SGN"));
      found = true;
      break;
    }
    log.WriteLine(table == P("sgn") ? P("НЕ нашел запись в SGN, ищу в ARC")
                                    : P("НЕ нашел запись в ARC"));
  }
  log.WriteLine(P("End: ") + name);
  return found;
}

}  // namespace

bool MyGetLastRealDate(TDBConnection& conn, TLogger& log, int objectId, QDateTime* out) {
  QVariant v;
  if (!lastOfObject(conn, log, objectId, P("MyGetLastRealDate"), P("REAL_DATE"), true, &v))
    return false;
  *out = ParseDbDateTime(v.toByteArray());
  if (!out->isValid()) *out = v.toDateTime();
  return true;
}

bool MyGetLastEvent(TDBConnection& conn, TLogger& log, int objectId, int* messageId) {
  QVariant v;
  if (!lastOfObject(conn, log, objectId, P("MyGetLastEvent"), P("ID_MES"), false, &v))
    return false;
  *messageId = v.toInt();
  return true;
}

bool MyGetCMD(TDBConnection& conn, TLogger& log, int objectId, int* cmd, int* i1) {
  TIterator it;
  if (!query(conn, log, P("MyGetCMD"),
             P("select * from cmdout where (cdate > current_timestamp ) and (id_obj=:id_obj) and "
               "(sended is null) order by cdate"),
             {{P("id_obj"), objectId}}, &it) ||
      !it.next())
    return false;
  *cmd = it.getInt(P("cmd"));
  *i1 = it.getInt(P("i1"));
  return true;
}

bool MySetiCMD(TDBConnection& conn, TLogger& log, int objectId, int cmd, int i1, int state) {
  return retried([&]() {
    return run(conn, log, P("MySetiCMD"),
               P("update cmdout set sended=:state where (id_obj=:id_obj) and (cmd =:cmd)  and "
                 "(i1 = :i1) "),
               {{P("state"), state}, {P("id_obj"), objectId}, {P("cmd"), cmd}, {P("i1"), i1}});
  });
}

bool MyAutotestFailed(TDBConnection& conn, TLogger& log, int objectId) {
  int v = 0;
  return readInt(conn, log, "MyAutotestFailed", "select atest_state from obj where id = :id_obj",
                 objectId, &v) &&
         v == 2;
}

bool MyAddSignalLevel(TDBConnection& conn, TLogger& log, int objectId, int level) {
  return run(conn, log, P("MyAddSignalLevel"),
             P("insert into object_signal_level (object_id, level) value (:id, :level)"),
             {{P("id"), objectId}, {P("level"), level}});
}

bool MyLastSignalLevel(TDBConnection& conn, TLogger& log, int objectId, int* level) {
  return readInt(conn, log, "MyLastSignalLevel",
                 "select level from object_signal_level where object_id=:id_obj order by id desc "
                 "limit 1",
                 objectId, level);
}

bool MyAddAlarmRow(TDBConnection& conn, TLogger& log, int eventId, int objectId) {
  return run(conn, log, P("MyAddAlarmRow"),
             P("insert into alarms (sgn_id, object_id) values(:sgn_id, :object_id)"),
             {{P("sgn_id"), eventId}, {P("object_id"), objectId}});
}

QString MyObjectName(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!query(conn, log, P("MyObjectName"), P("select obj from obj where id=:id"),
             {{P("id"), objectId}}, &it) ||
      !it.next())
    return {};
  return it.getString(P("obj")).trimmed();
}

QString MyPersonName(TDBConnection& conn, TLogger& log, int user, int objectId) {
  TIterator it;
  if (!query(conn, log, P("MyPersonName"),
             P("select ppl from ppl where id_key=:key and id_obj=:id"),
             {{P("key"), user}, {P("id"), objectId}}, &it) ||
      !it.next())
    return {};
  return it.getString(P("ppl")).trimmed();
}

bool MyObjectsOfGroup(TDBConnection& conn, TLogger& log, int group, QList<int>* ids) {
  TIterator it;
  if (!query(conn, log, P("MyObjectsOfGroup"),
             P("select id from obj where (id > 0) and (id < 9999) and (i9 = :grp) order by id"),
             {{P("grp"), group}}, &it))
    return false;
  ids->clear();
  while (it.next()) ids->append(it.getInt(P("id")));
  return true;
}

bool MyWriteControlEventToDataBase(TDBConnection& conn, TLogger& log, int objectId, int result,
                                   const QString& text, const QString& comment,
                                   const QString& phone) {
  return run(conn, log, P("MyWriteControlEventToDataBase"),
             P("insert into opr(id_rez,xdate,xuser,gsm_phone,ceer,id_obj,comn) values "
               "(:id_rez,current_timestamp,user(),:gsm_phone,:ceer,:id_obj,:comn);"),
             {{P("id_rez"), result},
              {P("gsm_phone"), phone},
              {P("ceer"), text},
              {P("id_obj"), objectId},
              {P("comn"), comment}});
}

bool GetObjectToControl(TDBConnection& conn, TLogger& log, int controlGroup, int* objectId,
                        QString* phone) {
  TIterator it;
  if (!query(conn, log, P("GetObjectToControl"),
             P("select id, s17 as PhoneNumber from obj "
               "where (id_obs=1)and(id_cnt=1)and(id>0)and(id<>9999)and(Control_Group=:Control_Group) "
               "order by d5"),
             {{P("Control_Group"), controlGroup}}, &it) ||
      !it.next())
    return false;
  *objectId = it.getInt(P("id"));
  *phone = it.getString(P("PhoneNumber")).trimmed();
  return true;
}
