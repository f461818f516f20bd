#pragma once
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// A pending reminder with what the main window's list shows of it.
struct TReminder {
  int id = 0;
  int journalId = 0;
  int objectId = 0;
  QString objectName;
  QDateTime fireDate;
  QDateTime createDate;
  QString recordStr;
  int iconId = 0;
  QString comment;
  QString username;
};
using TReminderList = QList<TReminder>;
Q_DECLARE_METATYPE(TReminderList)

// The reminders not cleared yet, earliest fire time first.
TResult ReadPendingReminders(TDBConnection& conn, TReminderList* out);

// The index of the last reminder due at `now` (fire time not later than now), -1 when none is.
// The list is in ascending fire time, so every row up to it is due as well.
int LastDueReminder(const TReminderList& list, const QDateTime& now);

// The texts of the list's columns "Дата напоминания", "Дата создания", "Запись", "Объект №",
// "Название объекта", "Комментарий", "Сотрудник".
QStringList ReminderRowTexts(const TReminder& r);
