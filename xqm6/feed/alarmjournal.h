#pragma once
#include <QDateTime>
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

constexpr int kJournalCommentLimit = 512;

// "Длина комментария не должна превышать 512 символов" when the comment, quoted as for SQL, is
// longer than the limit (quotes, backslashes and line breaks count twice); empty when it fits.
QString JournalCommentTooLong(const QString& comment);

// Stores a journal record about an event (arcId = the event's sgn id, 0 for none).
TResult AddJournalRecord(TDBConnection& conn, int objectId, int recordType, const QString& comment,
                         int userId, qint64 arcId, const QDateTime& now);

// Whether the reset buttons may be used for the event: always, unless a journal record is
// required and none exists for it yet.
bool ResetAllowed(TDBConnection& conn, bool requireJournalRecord, qint64 sgnId);
