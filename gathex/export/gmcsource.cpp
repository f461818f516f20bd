/*
 * Reads the export's data from the database. NextGMCAlarm selects the oldest due sgn row, then
 * fills a TGMCAlarm from lookups into atype, alarm02 or alarmresult, and obj. StoreGMCUid writes
 * the service's identifier back into that row, which takes it out of kNextSql's selection.
 */
#include "gathex/export/gmcsource.h"

#include "shared/db/dbconnection.h"

namespace {
// "uid empty or null" binds to the whole condition: an event with an empty identifier is not
// due unless it is an alarm or a result to send, and the results table is joined to the event's
// own result (an empty results table must not hide the alarms).
const QString kNextSql = QStringLiteral(
    "select sgn.* from sgn left join alarmresult on alarmresult.id = sgn.id_alarmres "
    "where ((sgn.uid = '') or (sgn.uid is null)) and (sgn.id_calltype = 1) "
    "and ((sgn.id_atype = 10) or (sgn.id_atype = 11) or (sgn.id_atype = 12) "
    "or (alarmresult.id_send = 1)) order by sgn.id limit 1");
// Yields a description only for alarm types marked id_send = 1; otherwise no row is found and the
// description stays empty.
const QString kAtypeSql = QStringLiteral("select atype from atype where (id =:id) and ( id_send = 1 ) ");
const QString kAlarm02Sql = QStringLiteral("select * from alarm02 where (id =:id) ");
const QString kResultSql = QStringLiteral("select alarmresult from alarmresult where (id =:id) and ( id_send = 1 ) ");
const QString kObjSql = QStringLiteral("select * from obj where id = :id");

// A missing row leaves *out unchanged; false means only that the query itself failed.
bool text(TDBConnection& c, const QString& sql, int id, const QString& column, QString* out) {
  TIterator it;
  if (!c.open(sql, {{QStringLiteral("id"), id}}, &it)) return false;
  if (it.next()) *out = it.getString(column);
  return true;
}

// Example: "Alarm" with comment "door" gives "Alarm : door".
QString withComment(const QString& description, const QString& comment) {
  return comment.isEmpty() ? description : description + QStringLiteral(" : ") + comment;
}
}  // namespace

// *a is reset first, so a type 12 alarm, or a type 10 alarm whose alarm02 row is missing, keeps
// the struct's default kind and code.
bool NextGMCAlarm(TDBConnection& c, TGMCAlarm* a, bool* found) {
  *found = false;
  TIterator ev;
  if (!c.open(kNextSql, {}, &ev)) return false;
  if (!ev.next()) return true;
  *a = TGMCAlarm{};
  a->id = ev.getInt64(QStringLiteral("id"));
  a->eventTime = ev.getDateTime(QStringLiteral("sdate"));
  // A null id_atype reads as -1 and so goes the result way below.
  const int atype = ev.getInt(QStringLiteral("id_atype"), -1);
  if (atype == 10 || atype == 11 || atype == 12) {
    a->regTime = ev.getDateTime(QStringLiteral("areset2"));
    if (!text(c, kAtypeSql, atype, QStringLiteral("atype"), &a->description)) return false;
    if (atype == 10) {
      const int alarm02 = ev.getInt(QStringLiteral("id_alarm02"), -1);
      TIterator it;
      if (!c.open(kAlarm02Sql, {{QStringLiteral("id"), alarm02}}, &it)) return false;
      if (it.next()) {
        a->kind = it.getString(QStringLiteral("alarm02"));
        // The eventCode sent for type 10 is the alarm02 row's own id.
        a->code = it.getInt(QStringLiteral("id"));
      }
    } else if (atype == 11) {
      a->kind = QStringLiteral("Пожар");
      a->code = 127;
    }
    a->description = withComment(a->description, ev.getString(QStringLiteral("comment2")));
    a->closed = false;
  } else {
    a->regTime = ev.getDateTime(QStringLiteral("areset3"));
    if (!text(c, kResultSql, ev.getInt(QStringLiteral("id_alarmres"), -1), QStringLiteral("alarmresult"),
              &a->description))
      return false;
    a->description = withComment(a->description, ev.getString(QStringLiteral("comment3")));
    a->closed = true;
  }
  TIterator obj;
  // A missing obj row leaves street, name, phone, municipality, house and korp empty; the event is
  // still returned as found.
  if (!c.open(kObjSql, {{QStringLiteral("id"), ev.getInt(QStringLiteral("id_obj"))}}, &obj)) return false;
  if (obj.next()) {
    a->street = obj.getString(QStringLiteral("s3"));
    a->name = obj.getString(QStringLiteral("obj"));
    a->phone = obj.getString(QStringLiteral("s18"));
    a->municipality = obj.getString(QStringLiteral("s15"));
    a->house = GMCHouse(obj.getString(QStringLiteral("s4")), obj.getString(QStringLiteral("s13")));
    a->korp = obj.getString(QStringLiteral("s5"));
  }
  *found = true;
  return true;
}

// Once uid is non-empty, kNextSql no longer selects the row.
bool StoreGMCUid(TDBConnection& c, qint64 eventId, const QString& uid) {
  return c.exec(QStringLiteral("update sgn set uid=:uid where id = :id"),
                {{QStringLiteral("uid"), uid}, {QStringLiteral("id"), eventId}});
}
