/*
 * Reads one day of an object's journal, either alone or merged with that day's archive rows, and
 * turns each row into the list's column texts. ReadJournalDay binds the day's bounds as
 * whole-second strings. It then runs either the single journal query, or the four merged
 * statements followed by a select over the temporary table. One loop maps every result row to a
 * TJournalRow, since both queries return the same column names.
 */
#include "xqm6/journal/journalday.h"

#include "shared/db/dbconnection.h"

namespace {
// Source name attached to every failure ReadJournalDay returns.
const QString kSource = QStringLiteral("ReadJournalDay");

// Font and back are returned as 0, so journal-only rows never get event colours; equal colours
// draw normally.
const QString kJournalOnly = QStringLiteral(
    "select j.*, u.username, r.fire_date, p.pr as record_str, p.id_pic as icon_id, 0 as `font`, 0 as `back` "
    "from object_journal as j  left join pr as p   on p.id = j.record_type  "
    "left join reminders as r   on r.journal_event_id = j.id  left join web_users as u   on u.id = j.user_id  "
    "where object_id = :obj   and (j.store_date >= :from) and (j.store_date <= :to)  order by j.store_date desc");

// The merged view, one statement at a time on the same connection (the temporary table lives
// with it). Journal records carry arc_id 0 when not tied to an event; that 0 must not pick up
// an archive row's colours.
const QStringList kMerged = {
    QStringLiteral("drop temporary table if exists events"),
    QStringLiteral("create temporary table events like object_journal"),
    QStringLiteral("insert into events   select * from object_journal as j   "
                   "where object_id = :obj and (j.store_date >= :from) and (j.store_date <= :to)"),
    QStringLiteral("insert into events (`comment`, store_date, record_type, user_id, object_id, arc_id)  "
                   "select concat(m.mes,' (раздел: ',a.razdel, ', зона: ',a.zona,') ',a.comn) as `comment`, "
                   "a.sdate as store_date,     0 as record_type, 0 as user_id, a.id_obj as object_id, a.id_sgn as arc_id "
                   "from arc as a   left join mes as m   on m.id = a.id_mes   "
                   "where a.id_obj = :obj and (a.sdate >= :from) and (a.sdate <= :to)"),
};
// Takes no parameters because the temporary table holds only the object's day. Archive rows were
// inserted with record_type 0, so the reminders join skips them. Rows stored at the same time are
// ordered by arc_id, highest first.
const QString kMergedSelect = QStringLiteral(
    "select j.*, u.username, r.fire_date, p.pr as record_str, p.id_pic as icon_id,    m.i2 as font, m.i1 as back "
    "from events as j  left join pr as p   on p.id = j.record_type  "
    "left join reminders as r   on (r.journal_event_id = j.id) and (j.record_type <> 0)  "
    "left join web_users as u   on u.id = j.user_id  "
    "left join arc as a   on (a.id_sgn = j.arc_id) and (j.arc_id <> 0)  left join mes as m   on m.id = a.id_mes  "
    "order by j.store_date desc, j.arc_id desc");
}  // namespace

QStringList JournalRowTexts(const TJournalRow& row) {
  // A row with no record text counts as an event. Archive rows get record_str only if a pr row
  // matches their record_type 0; otherwise their description moves into the record column and the
  // comment column stays empty.
  const bool event = row.recordStr.isEmpty();
  return {row.storeDate.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
          event ? row.comment : row.recordStr,
          event ? QString() : row.comment,
          row.fireDate.isValid() ? row.fireDate.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString(),
          row.username};
}

QDateTime JournalDayStart(const QDate& day) { return QDateTime(day, QTime(0, 0, 0, 0)); }
// Formatted in seconds only, as ReadJournalDay does, this end becomes 23:59:59, so a row stored at
// 23:59:59 is still in range.
QDateTime JournalDayEnd(const QDate& day) { return QDateTime(day, QTime(23, 59, 59, 999)); }

TResult ReadJournalDay(TDBConnection& conn, int objectId, const QDate& day, bool withEvents, QList<TJournalRow>* rows) {
  // Cleared first, so a failed read leaves no rows from an earlier call; rows appended before an
  // exception in the loop stay.
  rows->clear();
  // Whole seconds, as the stored dates are.
  const TSqlParams p{{QStringLiteral("obj"), objectId},
                     {QStringLiteral("from"), JournalDayStart(day).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                     {QStringLiteral("to"), JournalDayEnd(day).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}};
  TIterator it;
  if (withEvents) {
    // Every statement runs on this connection because the temporary table exists only there. The
    // first statement drops the table left by an earlier merged read, and the first failing
    // statement ends the read.
    for (const QString& sql : kMerged)
      if (!conn.exec(sql, p)) return TResult::Fail(kSource, conn.lastError());
    if (!conn.open(kMergedSelect, {}, &it)) return TResult::Fail(kSource, conn.lastError());
  } else if (!conn.open(kJournalOnly, p, &it)) {
    return TResult::Fail(kSource, conn.lastError());
  }
  try {
    while (it.next()) {
      TJournalRow r;
      r.id = it.getInt(QStringLiteral("id"));
      r.recordType = it.getInt(QStringLiteral("record_type"));
      r.arcId = it.getInt64(QStringLiteral("arc_id"));
      r.storeDate = it.getDateTime(QStringLiteral("store_date"));
      r.recordStr = it.getString(QStringLiteral("record_str"));
      r.comment = it.getString(QStringLiteral("comment"));
      r.fireDate = it.getDateTime(QStringLiteral("fire_date"));
      r.username = it.getString(QStringLiteral("username"));
      r.iconId = it.getInt(QStringLiteral("icon_id"));
      r.font = it.getInt64(QStringLiteral("font"));
      r.back = it.getInt64(QStringLiteral("back"));
      rows->append(r);
    }
  } catch (const std::exception& e) {
    return TResult::Fail(kSource, QString::fromUtf8(e.what()));
  }
  return {};
}
