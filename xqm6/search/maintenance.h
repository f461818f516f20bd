#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "shared/result/result.h"

class TDBConnection;

// The administrators' data maintenance commands of "Удаление данных" and "Контроль связи".
enum class TMaintenance {
  DeleteEvents,          // "Удалить все события"
  DeleteSms,             // "Удалить все SMS сообщения"
  DeleteTestJournal,     // "Удалить все из журнала тестирования объектов"
  DeleteExtra,           // "Удалить дополнительную информацию"
  DeleteObjects,         // "Удалить все охраняемые объекты"
  ResumeTesting,         // "Возобновить тестирование остановленных объектов"
};

// The questions asked first, in order (every one answered Yes, or nothing runs).
QStringList MaintenanceQuestions(TMaintenance command);
// Whether the feed is read again afterwards.
bool MaintenanceRefreshesFeed(TMaintenance command);
// Runs the command's statements in one transaction: the first that fails undoes them all. The
// service rows (objects 0 and below and 9999, installation and mobile groups 1 and 2) stay.
TResult RunMaintenance(TDBConnection& conn, TMaintenance command);

// "Удалить все события из архива до указанной даты": archived events stored up to the day's
// 23:59:00, in batches of `batch` rows, each batch committed on its own. `progress` gets the
// rows deleted so far after each batch and returns false to stop there (the batches done stay
// done). *deleted: the rows deleted.
TResult DeleteArchiveUpTo(TDBConnection& conn, const QDate& day, int batch,
                          const std::function<bool(qint64 deleted)>& progress, qint64* deleted);
QDateTime ArchiveDeletionLimit(const QDate& day);  // the day at 23:59:00
