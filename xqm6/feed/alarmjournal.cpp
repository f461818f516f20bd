/*
 * Checks journal comments, stores journal records and decides whether an event may be reset.
 * AddJournalRecord runs the length check first, so a comment that is too long never reaches the
 * database. ResetAllowed looks for any journal record whose arc_id is the event's id.
 */
#include "xqm6/feed/alarmjournal.h"

#include "shared/db/dbconnection.h"
#include "shared/text/sqlquote.h"

QString JournalCommentTooLong(const QString& comment) {
  // The limit applies to the text after MySqlEscape, not to the raw text, so characters that
  // escaping doubles make a comment reach 512 sooner.
  if (MySqlEscape(comment).size() <= kJournalCommentLimit) return {};
  return QStringLiteral("Длина комментария не должна превышать %1 символов").arg(kJournalCommentLimit);
}

TResult AddJournalRecord(TDBConnection& conn, int objectId, int recordType, const QString& comment,
                         int userId, qint64 arcId, const QDateTime& now) {
  const QString source = QStringLiteral("AddJournalRecord");
  const QString tooLong = JournalCommentTooLong(comment);
  // Returns before any statement runs, so a refused comment leaves the table unchanged.
  if (!tooLong.isEmpty()) return TResult::Fail(source, tooLong);
  if (conn.exec(QStringLiteral("insert into object_journal (object_id, record_type, comment, user_id, arc_id, "
                               "store_date) values (:obj, :type, :comment, :user, :arc, :stored)"),
                {{QStringLiteral("obj"), objectId},
                 {QStringLiteral("type"), recordType},
                 {QStringLiteral("comment"), comment},
                 {QStringLiteral("user"), userId},
                 {QStringLiteral("arc"), arcId},
                 {QStringLiteral("stored"), now}}))
    return {};
  return TResult::Fail(source, conn.lastError());
}

bool ResetAllowed(TDBConnection& conn, bool requireJournalRecord, qint64 sgnId) {
  if (!requireJournalRecord) return true;
  TIterator it;
  if (!conn.open(QStringLiteral("select id from object_journal where arc_id = :id limit 1"),
                 {{QStringLiteral("id"), sgnId}}, &it))
    return false;
  // True when at least one matching record exists.
  return it.next();
}
