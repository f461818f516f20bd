/*
 * Wraps transaction statements, identity lookups and a two-attempt retry around TDBConnection,
 * choosing the Firebird or the MySQL form by MySQLMode.
 */
#include "shared/db/statements.h"

#include <QThread>

#include "shared/db/dbconnection.h"

// Atomic, because MyRetry reads it at every step of its wait while another thread may change it.
std::atomic<int> RetryPauseMs{10500};

bool MyStartTransaction(TDBConnection& conn) {
  // In MySQL mode no statement is sent, and the call always succeeds.
  return MySQLMode ? true : conn.exec(QStringLiteral("START TRANSACTION"));
}

bool MyCommit(TDBConnection& conn) { return MySQLMode ? true : conn.exec(QStringLiteral("COMMIT")); }

bool MyRollback(TDBConnection& conn) { return conn.exec(QStringLiteral("ROLLBACK")); }

qint64 MyNextGenValue(TDBConnection& conn, const QString& table) {
  return MyNextGenValue(conn, table, table + QStringLiteral("_gen"));
}

qint64 MyNextGenValue(TDBConnection& conn, const QString& table, const QString& generator) {
  TIterator it;
  if (!MySQLMode) {
    // gen_id with a step of 1 advances the generator and returns the new value, so the number is
    // taken even if no insert follows.
    if (!conn.open(QStringLiteral("select gen_id(") + generator +
                       QStringLiteral(",1) as x from RDB$DATABASE"), {}, &it) || !it.next())
      return -1;
    return it.getInt64(0, -1);
  }
  // The table name is ours, never outside input; LIKE takes it as a quoted pattern.
  if (!conn.open(QStringLiteral("SHOW TABLE STATUS LIKE :t"), {{QStringLiteral("t"), table}}, &it) ||
      !it.next())
    return -1;
  return it.getInt64(QStringLiteral("auto_increment"), 0) + 1;
}

qint64 MyLastInsertId(TDBConnection& conn) {
  TIterator it;
  if (!conn.open(QStringLiteral("select last_insert_id()"), {}, &it) || !it.next()) return -1;
  return it.getInt64(0, -1);
}

bool MyRetry(const std::function<bool()>& attempt, const std::function<bool()>& keepWaiting) {
  for (int i = 0; i < 2; ++i) {
    if (attempt()) return true;
    // The pause follows each failed attempt, the last one included, in 50 ms steps; at 10 500 ms
    // that makes 210 checks of keepWaiting.
    for (int waited = 0; waited < RetryPauseMs; waited += 50) {
      if (keepWaiting && !keepWaiting()) return false;
      QThread::msleep(50);
    }
  }
  return false;
}
