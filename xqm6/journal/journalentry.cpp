/*
 * Checks and stores new journal records with an optional reminder, and marks reminders cleared.
 * AddJournalEntry trims and length-checks the comment. Inside one transaction it stores the record
 * and takes its insert id. When a fire time is set, it stores a reminder pointing at that id
 * before committing.
 */
#include "xqm6/journal/journalentry.h"

#include "shared/db/dbconnection.h"
#include "xqm6/feed/alarmjournal.h"

const char* const kJournalAddFailed = "Ошибка при добавлении записи в журнал!";

bool JournalEntryAllowed(int recordType, const QString& comment, bool requireComment) {
  // Type 0 is the tab's placeholder entry; a comment of spaces only counts as empty.
  if (recordType <= 0) return false;
  return !requireComment || !comment.trimmed().isEmpty();
}

QDateTime ReminderFireTime(const QDate& date, const QTime& time) {
  // Seconds and milliseconds are dropped: a time of 14:37:52 gives 14:37:00.
  return QDateTime(date, QTime(time.hour(), time.minute(), 0));
}

TResult AddJournalEntry(TDBConnection& conn, const TJournalEntry& entry, const QDateTime& now, int* journalId,
                        int* reminderId) {
  const QString source = QStringLiteral("AddJournalEntry");
  *journalId = 0;
  // On any failure both outputs read 0, because *journalId is set only after the commit.
  if (reminderId) *reminderId = 0;
  const QString comment = entry.comment.trimmed();
  const QString tooLong = JournalCommentTooLong(comment);
  // Checked before the transaction opens, so a refused comment touches nothing in the database.
  if (!tooLong.isEmpty()) return TResult::Fail(source, tooLong);
  // A reminder without its record, or a record whose reminder was lost, helps nobody.
  TDBTransaction tr(conn);
  if (!tr.started()) return TResult::Fail(source, conn.lastError());
  // The same statement as the alarm tab's record, not tied to an event.
  if (const TResult r = AddJournalRecord(conn, entry.objectId, entry.recordType, comment, entry.userId, 0, now); !r)
    return r;
  // Read straight after the record's insert, before the reminder's insert replaces it.
  const qint64 id = conn.lastInsertId();
  if (entry.fireTime.isValid()) {
    // The id is checked only when a reminder must point at it.
    if (id <= 0) return TResult::Fail(source, QString::fromUtf8(kJournalAddFailed));
    if (!conn.exec(QStringLiteral("insert into reminders (journal_event_id, created_by, create_date, fire_date) "
                                  "values (:journal, :user, :created, :fire)"),
                   {{QStringLiteral("journal"), id},
                    {QStringLiteral("user"), entry.userId},
                    {QStringLiteral("created"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                    {QStringLiteral("fire"), entry.fireTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}}))
      return TResult::Fail(source, conn.lastError());
    if (reminderId) *reminderId = int(conn.lastInsertId());
  }
  if (!tr.commit()) return TResult::Fail(source, conn.lastError());
  *journalId = int(id);
  return {};
}

TResult ClearReminder(TDBConnection& conn, int reminderId, int userId) {
  // The clear date comes from the server's Now(), not from the caller's clock as in
  // AddJournalEntry.
  if (conn.exec(QStringLiteral("update reminders set cleared=1, cleared_by=:user, clear_date=Now() where id=:id"),
                {{QStringLiteral("user"), userId}, {QStringLiteral("id"), reminderId}}))
    return {};
  return TResult::Fail(QStringLiteral("ClearReminder"), conn.lastError());
}
