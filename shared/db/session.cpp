/*
 * Creates, logs in and frees a thread's database connection, writing BEGIN/END lines and numbered
 * error blocks to the thread's log. Creating builds the connection object and then connects.
 * Freeing closes it and then destroys it, and each of those steps catches its own exception so
 * that it is logged instead of escaping.
 */
#include "shared/db/session.h"

#include "shared/log/logger.h"

bool MyCreateDataBaseForThread(std::unique_ptr<TDBConnection>& conn, TLogger& log,
                               const TDBParams& params) {
  log.WriteLine(QStringLiteral("BEGIN: MyCreateDataBaseForThread - Создаем базу данных"));
  try {
    conn = std::make_unique<TDBConnection>();
  } catch (const std::exception& e) {
    WriteErrorBlock(log, QStringLiteral("!!! Ошибка при создании БД (MyCreateDataBaseForThread 1): "),
                    QString::fromUtf8(e.what()));
    return false;
  }
  // On a failed connect the pointer is reset, so callers can test conn for null instead of keeping
  // a connection that never opened.
  if (!conn->MyConnectDB(params)) {
    WriteErrorBlock(log, QStringLiteral("!!! Ошибка (MyCreateDataBaseForThread 4): "), conn->lastError());
    conn.reset();
    return false;
  }
  log.WriteLine(QStringLiteral("END: MyCreateDataBaseForThread - Создаем базу данных"));
  return true;
}

bool MyCreateDataBaseForThread(std::unique_ptr<TDBConnection>& conn, TLogger& log) {
  // The lock is held for the whole connect, so two threads never log in at the same moment; the
  // three-argument form takes no lock.
  std::lock_guard lock(DBLoginLock());
  return MyCreateDataBaseForThread(conn, log, ProcessDBParams());
}

bool MyFreeDataBaseForThread(std::unique_ptr<TDBConnection>& conn, TLogger& log) {
  log.WriteLine(QStringLiteral("BEGIN: MyFreeDataBaseForThread - Освобождаем базу данных"));
  if (conn) {
    try {
      // close and reset are caught separately, so an exception from close still lets the object be
      // destroyed.
      conn->close();
    } catch (const std::exception& e) {
      WriteErrorBlock(log, QStringLiteral("!!! Ошибка (MyFreeDataBaseForThread 3): "), QString::fromUtf8(e.what()));
    }
    try {
      conn.reset();
    } catch (const std::exception& e) {
      WriteErrorBlock(log, QStringLiteral("!!! Ошибка (MyFreeDataBaseForThread 6): "), QString::fromUtf8(e.what()));
    }
  }
  log.WriteLine(QStringLiteral("END: MyFreeDataBaseForThread - Освобождаем базу данных"));
  return true;
}

bool MyLoginDB(TDBConnection& conn, TLogger& log) {
  log.WriteLine(QStringLiteral("MyLoginDB - Подключаемся к базе данных"));
  // Unlike the create functions, this reuses an existing connection object and takes no log-in
  // lock.
  if (conn.MyConnectDB(ProcessDBParams())) return true;
  log.WriteErrorFrom(conn.lastError(), QStringLiteral("MyLoginDB"));
  return false;
}
