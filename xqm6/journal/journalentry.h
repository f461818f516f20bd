#pragma once
#include <QDateTime>
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

extern const char* const kJournalAddFailed;  // "Ошибка при добавлении записи в журнал!"

// A new record of the card's journal tab.
struct TJournalEntry {
  int objectId = 0;
  int recordType = 0;
  QString comment;       // trimmed before it is checked and stored
  int userId = 0;
  QDateTime fireTime;    // invalid: no reminder
};

// What "Добавить запись в журнал" may do: a record type is chosen and, when a comment is
// required, the trimmed comment is not empty. The reminder box follows the button.
bool JournalEntryAllowed(int recordType, const QString& comment, bool requireComment);

// The reminder's moment: the picker's date at the picker's hour and minute, seconds 0.
QDateTime ReminderFireTime(const QDate& date, const QTime& time);

// Stores the record (and with a fire time its reminder) in one transaction. A comment longer
// than the limit after quoting is refused with the operator's message and nothing is stored.
// The new ids go to *journalId and *reminderId (0 when none).
TResult AddJournalEntry(TDBConnection& conn, const TJournalEntry& entry, const QDateTime& now, int* journalId,
                        int* reminderId = nullptr);

// A pending reminder is cleared by the user who journaled it.
TResult ClearReminder(TDBConnection& conn, int reminderId, int userId);
