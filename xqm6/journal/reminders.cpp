/*
 * Loads the reminders not cleared yet, with their journal record, record type, object and creator.
 * LastDueReminder finds which of them are already due, and ReminderRowTexts gives the texts of the
 * main window's list columns.
 */
#include "xqm6/journal/reminders.h"

#include "shared/db/dbconnection.h"

TResult ReadPendingReminders(TDBConnection& conn, TReminderList* out) {
  const QString source = QStringLiteral("ReadPendingReminders");
  TIterator it;
  // Left joins keep a reminder listed even when its journal record, type, object or creator row
  // does not exist.
  if (!conn.open(QStringLiteral(
                     "select r.*, j.comment, p.pr as record_str, p.id_pic as icon_id, o.id as object_id, "
                     "o.obj as object_name, u.username   from reminders as r  "
                     "left join object_journal as j  on j.id = r.journal_event_id  left join pr as p  on p.id = j.record_type  "
                     "left join obj as o  on o.id = j.object_id  left join web_users as u  on u.id = r.created_by  "
                     "where cleared=0 order by fire_date asc"),
                 {}, &it))
    return TResult::Fail(source, conn.lastError());
  // Rows are gathered locally and copied to *out only after all were read, so a failed or
  // interrupted read leaves *out unchanged.
  TReminderList list;
  try {
    while (it.next()) {
      TReminder r;
      r.id = it.getInt(QStringLiteral("id"));
      r.journalId = it.getInt(QStringLiteral("journal_event_id"));
      r.objectId = it.getInt(QStringLiteral("object_id"));
      r.objectName = it.getString(QStringLiteral("object_name"));
      r.fireDate = it.getDateTime(QStringLiteral("fire_date"));
      r.createDate = it.getDateTime(QStringLiteral("create_date"));
      r.recordStr = it.getString(QStringLiteral("record_str"));
      r.iconId = it.getInt(QStringLiteral("icon_id"));
      r.comment = it.getString(QStringLiteral("comment"));
      r.username = it.getString(QStringLiteral("username"));
      list.append(r);
    }
  } catch (const std::exception& e) {
    return TResult::Fail(source, QString::fromUtf8(e.what()));
  }
  *out = list;
  return {};
}

int LastDueReminder(const TReminderList& list, const QDateTime& now) {
  // The scan covers the whole list and skips invalid fire times. With fire times 10:00, 10:05 and
  // 10:30 and now at 10:10, it returns 1.
  int last = -1;
  for (int i = 0; i < list.size(); ++i)
    if (list[i].fireDate.isValid() && list[i].fireDate <= now) last = i;
  return last;
}

QStringList ReminderRowTexts(const TReminder& r) {
  const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
  // The object number is written as plain decimal text.
  return {r.fireDate.toString(format), r.createDate.toString(format), r.recordStr,
          QString::asprintf("%d", r.objectId), r.objectName, r.comment, r.username};
}
