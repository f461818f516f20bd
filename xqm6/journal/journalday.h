#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// One row of the card's journal list: a journal record, or (merged view) an archived event.
struct TJournalRow {
  int id = 0;
  int recordType = 0;  // 0: an archived event
  qint64 arcId = 0;
  QDateTime storeDate;
  QString recordStr;
  QString comment;
  QDateTime fireDate;  // invalid: no reminder
  QString username;
  int iconId = 0;
  qint64 font = 0;  // Windows colours of the event's message; equal colours draw normally
  qint64 back = 0;
};

// The texts of the list's columns "Дата", "Записи и события", "Комментарий", "Напоминание",
// "Сотрудник". An event (no record text) shows its description in the second column only.
QStringList JournalRowTexts(const TJournalRow& row);

// The day from 00:00:00.000 to 23:59:59.999.
QDateTime JournalDayStart(const QDate& day);
QDateTime JournalDayEnd(const QDate& day);

// The day's journal of an object, newest first; with events, merged with the object's archived
// events of that day (through a temporary table on this connection).
TResult ReadJournalDay(TDBConnection& conn, int objectId, const QDate& day, bool withEvents, QList<TJournalRow>* rows);
