/*
 * A shared fixture for intake tests. Before each test it deletes the rows left in the event,
 * archive, alarm, SMS, zone, person and state tables, and every object except 9999. It then
 * inserts the objects, zone, person and message settings described below, so each test starts from
 * the same rows. All tests in the process share one TestDatabase, held in a function-local static.
 */
#pragma once
#include <gtest/gtest.h>

#include <QString>

#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"

// A served object 1234 with a zone and a person 15 and three SMS phones (groups 1, 7, 2), a
// served object 10161 (account 00A1) and an unserved object 2222; messages with the dictionary
// flags each test needs.
class IntakeFixture : public ::testing::Test {
 protected:
  // Sets the retry pause to zero, so a refused write is retried without waiting.
  static void SetUpTestSuite() { RetryPauseMs = 0; }

  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    for (const char* sql : {
             "delete from sgn", "delete from arc", "delete from alarms", "delete from smsout",
             "delete from obj where id > 0 and id <> 9999", "delete from zon where id > 0",
             "delete from ppl where id > 0", "delete from razdel", "delete from zone",
             "delete from arming_history", "delete from object_last_state"})
      ASSERT_TRUE(exec(sql));
    ASSERT_TRUE(exec("insert into obj (id, obj, id_obs, id_avt, d5, s10, s11, s12, id_sms1, id_sms2,"
                     " id_sms3) values (1234, 'Склад', 1, 1, '2006-01-01', ' +7001 ', '+7002', "
                     "'+7003', 1, 7, 2)"));
    ASSERT_TRUE(exec("insert into obj (id, obj, id_obs, d5) values (10161, 'Hex', 1, '2006-01-01')"));
    ASSERT_TRUE(exec("insert into obj (id, obj, id_obs, d5, s10, id_sms1) values (2222, 'Off', 2, "
                     "'2006-01-01', '+7009', 7)"));
    ASSERT_TRUE(exec("insert into zon (id_obj, id_key, zon) values (1234, 15, 'Дверь')"));
    ASSERT_TRUE(exec("insert into ppl (id_obj, id_key, ppl) values (1234, 15, 'Иванов')"));
    // 1301 keeps the raw line; 9991 is never stored.
    ASSERT_TRUE(exec("update mes set ID_CONVERT=1 where id=1301"));
    ASSERT_TRUE(exec("replace into mes (id, mes, id_mesgrp, id_show, ID_GEN, ID_CONVERT) values "
                     "(9991, 'Не храним', 1, 1, 0, 1)"));
  }

  // On failure it records the SQL and the database error, and still returns the result, so the
  // caller's ASSERT_TRUE can stop the test.
  bool exec(const char* sql) {
    const bool ok = m_db.conn().exec(QString::fromUtf8(sql));
    if (!ok) ADD_FAILURE() << sql << ": " << m_db.conn().lastError().toStdString();
    return ok;
  }
  qint64 scalar(const char* sql) { return m_db.scalar(QString::fromUtf8(sql)); }
  QString text(const char* sql) {
    TIterator it;
    if (!m_db.conn().open(QString::fromUtf8(sql), {}, &it) || !it.next()) return QStringLiteral("<none>");
    return it.getString(0);
  }

  // Created on first use and then reused, so every fixture instance works on the same database.
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("intake"));
    return d;
  }
  TestDatabase& m_db = db();
  TLogger& log() { return DummyLogger(); }
};
