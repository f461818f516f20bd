/*
 * Reads what the alarm window shows: a card's title, dictionary pick lists, whether a client card
 * is complete, the pending alarm count and an object's phones. The readers that look up one object
 * return false only when the statement fails. When no row matches, they still write a fallback
 * result. The dictionary readers all go through ReadPickList, which reads columns by position.
 */
#include "xqm6/feed/alarmwindowdata.h"

#include <QStringList>

#include "shared/db/dbconnection.h"
#include "xqm6/feed/feedcounters.h"

const char* const kCardIncompleteText =
    "Ошибка! Для отрабокти тревоги должны быть заполнены все нужные поля в карточке клиента\r\n"
    "Для редактирования карточки клиента зайдите в \"Администрирование->Охраняемые клиенты\"";

bool ReadObjectTitle(TDBConnection& conn, int objectId, QString* title) {
  TIterator it;
  // The subquery takes the group with the lowest pgr_on_obj id and yields NULL when the object has
  // none.
  if (!conn.open(QStringLiteral("select o.s21, o.obj, (select p.pgr from pgr_on_obj po join pgr p on p.id = po.id_pgr "
                                "where po.id_obj = o.id order by po.id limit 1) as mgroup from obj o where o.id = :id"),
                 {{QStringLiteral("id"), objectId}}, &it))
    return false;
  // The title starts from the id, so an unknown object gives just "# 42". Object 42 with s21
  // "A-7", name "Shop" and no group gives "# 42 # A-7 # Shop".
  QString t = QStringLiteral("# ") + QString::number(objectId);
  if (it.next()) {
    const QString reg = it.getString(QStringLiteral("s21")).trimmed();
    if (!reg.isEmpty()) t += QStringLiteral(" # ") + reg;
    t += QStringLiteral(" # ") + it.getString(QStringLiteral("obj"));
    const QString group = it.getString(QStringLiteral("mgroup"));
    if (!group.isEmpty()) t += QStringLiteral(" # ") + group;
  }
  *title = t;
  return true;
}

bool ReadPickList(TDBConnection& conn, const QString& sql, QList<TPickItem>* out) {
  TIterator it;
  if (!conn.open(sql, {}, &it)) return false;
  out->clear();
  // A third result column turns on reading the picture. Two-column dictionaries keep the picture
  // at -1.
  const bool withPicture = it.result() && it.result()->columns.size() > 2;
  while (it.next()) {
    TPickItem item;
    // Columns are read by position, so only the order of the select list matters, not its names.
    item.id = it.getInt(0, 0);
    item.text = it.getString(1);
    if (withPicture) item.picture = it.getInt(2, -1);
    out->append(item);
  }
  return true;
}

bool ReadJournalRecordTypes(TDBConnection& conn, QList<TPickItem>* out) {
  // Columns in pick-list order: id, text, picture.
  return ReadPickList(conn, QStringLiteral("select id, pr as record_str, id_pic as icon_id from pr order by id"), out);
}
bool ReadCallTypes(TDBConnection& conn, QList<TPickItem>* out) {
  return ReadPickList(conn, QStringLiteral("select id, calltype from calltype order by id"), out);
}
bool ReadAlarmTypes(TDBConnection& conn, QList<TPickItem>* out) {
  return ReadPickList(conn, QStringLiteral("select id, atype from atype order by id"), out);
}
bool ReadAlarm02(TDBConnection& conn, QList<TPickItem>* out) {
  return ReadPickList(conn, QStringLiteral("select id, alarm02 from alarm02 order by id"), out);
}
bool ReadAlarmResults(TDBConnection& conn, QList<TPickItem>* out) {
  return ReadPickList(conn, QStringLiteral("select id, alarmresult from alarmresult order by id"), out);
}

bool ClientCardComplete(TDBConnection& conn, int objectId, bool* complete) {
  TIterator it;
  if (!conn.open(QStringLiteral("select obj, s18, s3, s15 from obj where id = :id"), {{QStringLiteral("id"), objectId}}, &it))
    return false;
  *complete = false;
  if (!it.next()) return true;
  for (const char* f : {"obj", "s18", "s3", "s15"}) {
    // The first of the four fields that is blank after trimming ends the check as incomplete.
    if (it.getString(QLatin1String(f)).trimmed().isEmpty()) return true;
  }
  *complete = true;
  return true;
}

bool CountPendingAlarms(TDBConnection& conn, const TFeedUser& user, qint64* count) {
  // "where 1=1" lets the scope filter, which starts with " and", be appended. The scope follows
  // canSeeAllObj alone.
  return ReadScopedCount(conn, QStringLiteral("select count(a.id) as cnt from alarms as a where 1=1"),
                         QStringLiteral("a.object_id"), user, {}, count);
}

bool ReadObjectPhones(TDBConnection& conn, int objectId, QStringList* phones) {
  TIterator it;
  if (!conn.open(QStringLiteral("select s18, s19, s20 from obj where id = :id"), {{QStringLiteral("id"), objectId}}, &it))
    return false;
  phones->clear();
  const bool found = it.next();
  // There are always three entries, in the order s18, s19, s20, even when the object is missing.
  for (const char* f : {"s18", "s19", "s20"}) *phones << (found ? it.getString(QLatin1String(f)).trimmed() : QString());
  return true;
}
