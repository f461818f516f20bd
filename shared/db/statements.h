#pragma once
#include <QString>
#include <atomic>
#include <functional>

class TDBConnection;

// Explicit transactions are for Firebird; with MySQL every statement commits by itself, and the
// code that needs several statements to stand or fall together uses TDBTransaction.
bool MyStartTransaction(TDBConnection& conn);
bool MyCommit(TDBConnection& conn);
bool MyRollback(TDBConnection& conn);

// The identity the next insert into the table will get (MySQL: the table's auto_increment;
// Firebird: the table's generator). -1 on failure.
qint64 MyNextGenValue(TDBConnection& conn, const QString& table);
qint64 MyNextGenValue(TDBConnection& conn, const QString& table, const QString& generator);
// "select last_insert_id()" on the connection; -1 on failure.
qint64 MyLastInsertId(TDBConnection& conn);

// The pause between the two attempts of an update that must not be lost (10 500 ms).
extern std::atomic<int> RetryPauseMs;
// Runs the attempt at most twice, pausing after each failure; the pause ends early when
// keepWaiting turns false. True when an attempt succeeded.
bool MyRetry(const std::function<bool()>& attempt, const std::function<bool()>& keepWaiting = {});
