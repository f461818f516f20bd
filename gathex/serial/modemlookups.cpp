/*
 * Looks up objects, people and message codes for the modem stations, each with one query using
 * bound parameters on the given connection. A query failure is logged under the routine's own
 * name, and the function returns its not-found value (-1, false or empty). Callers therefore
 * cannot tell a failure from no match, except in GetIdOfPhone, which reports failures through
 * dbOk.
 */
#include "gathex/serial/modemlookups.h"

#include "shared/db/dbcodes.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"

namespace {
const QString kPhone = QStringLiteral("phone");
}

int GetIdOfPhone(TDBConnection& conn, TLogger& log, const QString& phone, bool* dbOk) {
  log.WriteLine(QStringLiteral("BEGIN: GetIdOfPhone - Определение объекта по номеру телефона"));
  int id = -1;
  TIterator it;
  // A withheld number is nobody's, even of objects whose SIM number is blank.
  const bool ok = phone.trimmed().isEmpty() ||
                  conn.open(QStringLiteral("select id from obj where (s17=:phone) order by id"),
                            {{kPhone, phone.trimmed()}}, &it);
  if (!ok) {
    WriteRoutineError(log, QStringLiteral("GetIdOfPhone"), conn.lastError());
  } else {
    // The server object is never a caller; another object with the number still is.
    while (it.next()) {
      const int found = it.getInt(QStringLiteral("id"));
      if (found > 0 && found != kServerObjectId) {
        id = found;
        break;
      }
    }
  }
  if (dbOk) *dbOk = ok;
  log.WriteLine(QStringLiteral("END: GetIdOfPhone"));
  return id;
}

int ObjectOfSender(TDBConnection& conn, TLogger& log, const QString& phone) {
  // Unlike GetIdOfPhone, this does not pass over the server object and has no dbOk; the lowest
  // matching id is returned.
  if (phone.trimmed().isEmpty()) return -1;
  TIterator it;
  if (!conn.open(QStringLiteral("select id from obj where s17=:phone order by id limit 1"),
                 {{kPhone, phone.trimmed()}}, &it)) {
    WriteRoutineError(log, QStringLiteral("ObjectOfSender"), conn.lastError());
    return -1;
  }
  return it.next() ? it.getInt(QStringLiteral("id"), -1) : -1;
}

bool SenderAllowed(TDBConnection& conn, TLogger& log, int objectId, const QString& phone) {
  const QString number = phone.trimmed();
  if (number.isEmpty()) return false;
  TIterator it;
  // One trimmed number is checked against both SIM columns; count(*) always yields a row, so n > 0
  // decides.
  if (!conn.open(QStringLiteral("select count(*) as n from obj where id=:id and (s16=:phone or s17=:phone)"),
                 {{QStringLiteral("id"), objectId}, {kPhone, number}}, &it)) {
    WriteRoutineError(log, QStringLiteral("CheckPhoneNumber"), conn.lastError());
    return false;
  }
  return it.next() && it.getInt(QStringLiteral("n")) > 0;
}

QString ObjectName(TDBConnection& conn, TLogger& log, int objectId) {
  TIterator it;
  if (!conn.open(QStringLiteral("select obj from obj where id=:id"), {{QStringLiteral("id"), objectId}}, &it)) {
    WriteRoutineError(log, QStringLiteral("GetObjectName"), conn.lastError());
    return {};
  }
  // The name is trimmed; no row gives an empty string, just as a failed query does.
  return it.next() ? it.getString(QStringLiteral("obj")).trimmed() : QString();
}

QString ResponsiblePerson(TDBConnection& conn, TLogger& log, int key, int objectId) {
  TIterator it;
  // Without an order by, the database decides which row comes first when a key has several.
  if (!conn.open(QStringLiteral("select ppl from ppl where id_key=:key and id_obj=:obj"),
                 {{QStringLiteral("key"), key}, {QStringLiteral("obj"), objectId}}, &it)) {
    WriteRoutineError(log, QStringLiteral("GetUserName"), conn.lastError());
    return {};
  }
  return it.next() ? it.getString(QStringLiteral("ppl")).trimmed() : QString();
}

int MessageOfSiaCode(TDBConnection& conn, TLogger& log, const QString& code) {
  log.WriteLine(QStringLiteral("BEGIN: getCIDBySIACode:") + code);
  int id = -1;
  TIterator it;
  if (!conn.open(QStringLiteral("select id_mes as M from sia where sia=:S"), {{QStringLiteral("S"), code}}, &it))
    WriteRoutineError(log, QStringLiteral("getCIDBySIACode"), conn.lastError());
  else if (it.next() && !it.isNull(QStringLiteral("M")))
    id = it.getInt(QStringLiteral("M"), -1);
  log.WriteLine(QStringLiteral("End: getCIDBySIACode"));
  return id;
}

bool TestIdMes(TDBConnection& conn, TLogger& log, int messageId) {
  // The range check comes first, so 0 and kLastContactIdMessage itself fail without a query.
  if (messageId < 1 || messageId > kLastContactIdMessage - 1) return false;
  TIterator it;
  if (!conn.open(QStringLiteral("select id from mes where id=:id"), {{QStringLiteral("id"), messageId}}, &it)) {
    WriteRoutineError(log, QStringLiteral("TestIdMes"), conn.lastError());
    return false;
  }
  // The returned id is compared again, so only an exact row of mes counts.
  return it.next() && it.getInt(QStringLiteral("id")) == messageId;
}
