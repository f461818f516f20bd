/*
 * Maps each maintenance command to its confirmation questions, its statements and, for object
 * deletion, counter resets run after the commit. RunMaintenance runs the statements inside a
 * TDBTransaction scope, commits, and only then runs the after-commit statements outside it.
 * DeleteArchiveUpTo deletes archive rows dated up to a day's 23:59:00 by repeating one limited
 * delete, reporting progress between repetitions. Every failure is reported under the caption
 * "Удаление данных" with the connection's last error.
 */
#include "xqm6/search/maintenance.h"

#include "shared/db/dbconnection.h"
#include "xqm6/core/socmode.h"

namespace {

QStringList statements(TMaintenance command) {
  switch (command) {
    // Clears both the event table and object_last_state; DeleteObjects below clears the same two
    // tables among others.
    case TMaintenance::DeleteEvents: return {"delete from sgn;", "delete from object_last_state;"};
    case TMaintenance::DeleteSms: return {"delete from smsout;"};
    case TMaintenance::DeleteTestJournal: return {"delete from opr;"};
    case TMaintenance::DeleteExtra:
      // Keeps suser rows 0 and 1 and sets xcount of row 0 back to 1.
      return {"delete from suser where id>1;", "update suser set xcount=1 where id=0;", "delete from object_signal_level;"};
    case TMaintenance::DeleteObjects:
      return {"delete from sgn;",          "delete from arc;",        "delete from smsout;",
              "delete from opr;",          "delete from mgr_on_obj;", "delete from pgr_on_obj;",
              "delete from ppl where (id>0);", "delete from zon where (id>0);", "delete from razdel;",
              "delete from dts_info;",     "delete from cmdout;",     "delete from object_last_state;",
              "delete from obj where (id>0)and(id<>9999);", "delete from mgr where id>2;",
              "delete from pgr where id>2;", "delete from object_signal_level;"};
    case TMaintenance::ResumeTesting: return {"update obj set id_cnt=1 where (control_group>0);"};
  }
  // A value outside the enum gives no statements, so the transaction commits with nothing run.
  return {};
}

// Table changes end a transaction in MariaDB: they run after the commit, so that a failure
// before it leaves every row in place. The names are the tables' own (lower case): on a server
// that tells case apart "SGN" is no table.
QStringList afterCommit(TMaintenance command) {
  // Only object deletion resets counters, and only for the four tables whose rows it empties down
  // to the kept service rows.
  if (command != TMaintenance::DeleteObjects) return {};
  return {"ALTER TABLE sgn AUTO_INCREMENT = 0", "ALTER TABLE obj AUTO_INCREMENT = 0", "ALTER TABLE mgr AUTO_INCREMENT = 2",
          "ALTER TABLE pgr AUTO_INCREMENT = 2"};
}

TResult fail(TDBConnection& conn) { return TResult::Fail(QStringLiteral("Удаление данных"), conn.lastError()); }

}  // namespace

// The caller asks these in list order and stops at the first No. DeleteEvents and DeleteObjects
// each ask three times, and IfSocMode picks the noun used in the wording.
QStringList MaintenanceQuestions(TMaintenance command) {
  switch (command) {
    case TMaintenance::DeleteEvents:
      return {QStringLiteral("Удалить все события?"), QStringLiteral("Вы уверены, что хотите удалить ВСЕ события?!"),
              QStringLiteral("Вы действительно этого хотите?")};
    case TMaintenance::DeleteSms: return {QStringLiteral("Удалить все SMS сообщения?")};
    case TMaintenance::DeleteTestJournal:
      return {QStringLiteral("Удалить всю информацию их журнала тестирования ") +
              IfSocMode(QStringLiteral("объектов"), QStringLiteral("клиентов"), QStringLiteral("ТП")) +
              QLatin1Char('?')};
    case TMaintenance::DeleteExtra: return {QStringLiteral("Удалить дополнительную информацию?")};
    case TMaintenance::DeleteObjects:
      return {IfSocMode(QStringLiteral("Удалить все охраняемые объекты?"), QStringLiteral("Удалить всех клиентов?"),
                        QStringLiteral("Удалить все ТП?")),
              QStringLiteral("ВЫ УВЕРЕНЫ?! ") + IfSocMode(QStringLiteral("Что хотите удалить все охраняемые объекты?"),
                                                          QStringLiteral("Что хотите удалить всех клиентов?"),
                                                          QStringLiteral("Что хотите удалить все ТП?")),
              QStringLiteral("ВЫ УВЕРЕНЫ?!")};
    case TMaintenance::ResumeTesting:
      return {QStringLiteral("Возобновить тестирование остановленных ") +
              IfSocMode(QStringLiteral("объектов"), QStringLiteral("клиентов"), QStringLiteral("ТП")) +
              QStringLiteral("?\r\n(") + IfSocMode(QStringLiteral("объекты"), QStringLiteral("клиенты"), QStringLiteral("ТП")) +
              QStringLiteral(", для которых указанна группа тестирования, но не установлен флаг тестирования)")};
  }
  return {};
}

bool MaintenanceRefreshesFeed(TMaintenance command) {
  // Exactly the two commands that empty sgn and object_last_state.
  return command == TMaintenance::DeleteEvents || command == TMaintenance::DeleteObjects;
}

TResult RunMaintenance(TDBConnection& conn, TMaintenance command) {
  {
    TDBTransaction tr(conn);
    if (!tr.started()) return fail(conn);
    for (const QString& sql : statements(command))
      if (!conn.exec(sql)) return fail(conn);  // the transaction's end undoes the rest
    if (!tr.commit()) return fail(conn);
  }
  for (const QString& sql : afterCommit(command))
    if (!conn.exec(sql)) return fail(conn);
  return {};
}

QDateTime ArchiveDeletionLimit(const QDate& day) { return QDateTime(day, QTime(23, 59, 0)); }

TResult DeleteArchiveUpTo(TDBConnection& conn, const QDate& day, int batch,
                          const std::function<bool(qint64)>& progress, qint64* deleted) {
  *deleted = 0;
  // The batch size goes into the LIMIT, with a floor of 1 there.
  const QString sql = QStringLiteral("delete from arc where sdate<=:sDate limit %1").arg(std::max(1, batch));
  const TSqlParams params{{QStringLiteral("sDate"), ArchiveDeletionLimit(day)}};
  for (;;) {
    qint64 affected = 0;
    // Each batch is a statement of its own: a stop between batches leaves no half batch.
    if (!conn.exec(sql, params, &affected)) return fail(conn);
    *deleted += affected;
    // A batch shorter than `batch` means no matching rows remain. For example, with 10000, three
    // full batches and one of 2500 stop with *deleted = 32500, and progress is not called after
    // the last batch. An exact multiple ends on one extra statement that deletes 0 rows.
    if (affected < batch) return {};
    // With no progress callback, batches repeat until the rows run out.
    if (progress && !progress(*deleted)) return {};
  }
}
