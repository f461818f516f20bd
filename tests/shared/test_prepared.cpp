/*
 * Sends every kind of value through TDBConnection's prepared calls (execPrepared, openPrepared)
 * and through its text calls (exec, open) against one suite-wide table p, and requires both paths
 * to read back alike. Other tests check that a missing named value fails before the server runs
 * anything, that a compound block with its own rollback handler can be reused after an error, and
 * that prepared calls keep working after the server kills the session. All tests share the rows of
 * p, so they compare counts before and after, or filter on a marker value, rather than expecting
 * an empty table.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"

namespace {

class PreparedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("prepared"), false);
    // The table is created only when the database came up; otherwise SetUp fails each test with
    // the error text. The cp1251 charset decides what text survives storage, and the unique column
    // u gives the compound test a duplicate-key failure.
    if (db->ok())
      db->conn().exec(QStringLiteral(
          "create table p (id integer auto_increment primary key, n bigint, x double, s varchar(255), "
          "d datetime, dd date, b varbinary(16), u integer unique) engine=InnoDB default charset cp1251"));
  }
  static void TearDownTestSuite() { delete db; }
  // Asserting here stops each test at once when the suite database could not be made, instead of
  // failing later on a null or closed connection.
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }
  // Returns the server's id for the link c is on, or -1 when the query yields no row; comparing
  // two ids shows whether a reconnect happened.
  static qint64 sessionOf(TDBConnection& c) {
    TIterator it = c.select(QStringLiteral("select connection_id()"));
    return it.next() ? it.getInt64(0) : -1;
  }
  static TestDatabase* db;
};
// The database is shared by every test in the suite, so rows written by one test are still in p
// for the next.
TestDatabase* PreparedTest::db = nullptr;

// Every kind of value goes in through a prepared insert and comes back, through a prepared
// select and through the text protocol, as it would have through a literal.
TEST_F(PreparedTest, ValuesRoundTripAsTheTextFormStoresThem) {
  struct Case {
    QVariant n, x, s, d, dd, b;
    // This differs from s only where cp1251 cannot hold a character: the emoji in "Тревога 🔥" is
    // stored and read back as "?".
    QString storedText;  // what s reads back as
  };
  // The 450 ms part is under half a second, so the datetime column, which has no fractional
  // digits, reads back as 21:05:07 whether the server rounds or truncates.
  const QDateTime when(QDate(2026, 12, 13), QTime(21, 5, 7, 450));
  // The cases cover a 2^40 integer and bytes including 0x00 and 0xff; quotes, a backslash and
  // SQL-like text with invalid date values and an empty byte array; all-null values; and a bool, a
  // NaN and a string with an embedded NUL.
  const Case kCases[] = {
      {qint64(1) << 40, 1.25, QStringLiteral("Пожар: зона 5 «ёЁ»"), when, QDate(2026, 1, 2),
       QByteArray("\x00\x01\xff", 3), QStringLiteral("Пожар: зона 5 «ёЁ»")},
      {-7, -0.5, QStringLiteral("O'Brien \\ \"q\" ; drop table p; --"), QDateTime(), QDate(), QByteArray(),
       QStringLiteral("O'Brien \\ \"q\" ; drop table p; --")},
      {QVariant(), QVariant(), QStringLiteral("Тревога 🔥"), QVariant(), QVariant(), QVariant(),
       QStringLiteral("Тревога ?")},
      {true, qQNaN(), QString::fromUtf8("a\0b", 3), QVariant(), QVariant(), QVariant(), QString::fromUtf8("a\0b", 3)},
  };
  TDBConnection& c = db->conn();
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.storedText.toStdString());
    const TSqlParams values{{QStringLiteral("n"), k.n}, {QStringLiteral("x"), k.x}, {QStringLiteral("s"), k.s},
                            {QStringLiteral("d"), k.d}, {QStringLiteral("dd"), k.dd}, {QStringLiteral("b"), k.b}};
    const QString insert = QStringLiteral("insert into p (n, x, s, d, dd, b) values (:n, :x, :s, :d, :dd, :b)");
    // The same insert runs once prepared and once as text. Nothing else inserts between the two
    // calls, so the text row must get the next auto-increment id.
    ASSERT_TRUE(c.execPrepared(insert, values)) << c.lastError().toStdString();
    const qint64 viaPrepared = c.lastInsertId();
    ASSERT_TRUE(c.exec(insert, values)) << c.lastError().toStdString();
    const qint64 viaText = c.lastInsertId();
    ASSERT_GT(viaPrepared, 0);
    ASSERT_EQ(viaText, viaPrepared + 1);

    const QString select = QStringLiteral("select id, n, x, s, d, dd, b from p where id = :id");
    TIterator prepared, text;
    ASSERT_TRUE(c.openPrepared(select, {{QStringLiteral("id"), viaPrepared}}, &prepared)) << c.lastError().toStdString();
    ASSERT_TRUE(c.open(select, {{QStringLiteral("id"), viaText}}, &text));
    ASSERT_TRUE(prepared.next());
    ASSERT_TRUE(text.next());
    EXPECT_EQ(prepared.getString(QStringLiteral("s")), k.storedText);
    // Only the first case carries a valid datetime; for the others, the column is compared only
    // against the text path.
    if (k.d.toDateTime().isValid()) EXPECT_EQ(prepared.getString(QStringLiteral("d")), QStringLiteral("2026-12-13 21:05:07"));
    // For NaN, nulls and invalid dates, the test does not fix the result. It only requires each
    // column's null flag and string form to be the same on both paths.
    for (const char* column : {"n", "x", "s", "d", "dd", "b"}) {
      SCOPED_TRACE(column);
      const QString name = QLatin1String(column);
      EXPECT_EQ(prepared.isNull(name), text.isNull(name));
      EXPECT_EQ(prepared.getString(name), text.getString(name));
    }
    EXPECT_FALSE(prepared.next());
  }
}

TEST_F(PreparedTest, AMissingValueFailsBeforeAnythingRuns) {
  TDBConnection& c = db->conn();
  const qint64 before = db->scalar(QStringLiteral("select count(*) from p"));
  EXPECT_FALSE(c.execPrepared(QStringLiteral("insert into p (n, s) values (:n, :s)"), {{QStringLiteral("n"), 1}}));
  // The error names the missing placeholder. The unchanged row count shows that the insert was
  // refused before it reached the server.
  EXPECT_TRUE(c.lastError().contains(QStringLiteral(":s"))) << c.lastError().toStdString();
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from p")), before);
}

// The intake's form: several writes in one compound statement. A failure inside rolls all of
// it back, and the same prepared statement serves the next call.
TEST_F(PreparedTest, ACompoundStatementRollsBackAsAWholeAndStaysUsable) {
  auto c = db->connect();
  ASSERT_TRUE(c);
  // The exit handler rolls back the open transaction, and RESIGNAL passes the error on. Without
  // RESIGNAL, the block would end normally and execPrepared would report success.
  const QString writes = QStringLiteral(
      "BEGIN NOT ATOMIC DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END; "
      "START TRANSACTION; insert into p (s) values (:s); insert into p (u) values (:u); COMMIT; END");
  const auto count = [&] { return db->scalar(QStringLiteral("select count(*) from p where s = 'compound'")); };
  ASSERT_TRUE(c->execPrepared(writes, {{QStringLiteral("s"), QStringLiteral("compound")}, {QStringLiteral("u"), 1}}))
      << c->lastError().toStdString();
  EXPECT_EQ(count(), 1);
  // Here the insert of s succeeds, but u = 1 hits the unique key from the first call. The handler
  // then rolls back the s row too, so the count stays at 1.
  EXPECT_FALSE(c->execPrepared(writes, {{QStringLiteral("s"), QStringLiteral("compound")}, {QStringLiteral("u"), 1}}));
  EXPECT_TRUE(c->lastError().contains(QStringLiteral("Duplicate"))) << c->lastError().toStdString();
  EXPECT_EQ(count(), 1);
  // A fresh u value lets the same statement text succeed again after the failure, which raises the
  // count to 2.
  ASSERT_TRUE(c->execPrepared(writes, {{QStringLiteral("s"), QStringLiteral("compound")}, {QStringLiteral("u"), 2}}))
      << c->lastError().toStdString();
  EXPECT_EQ(count(), 2);
}

// Prepared statements belong to a link: after the server dropped it, the next call opens a new
// link and prepares there. More distinct statements than the cache holds all keep working.
TEST_F(PreparedTest, StatementsSurviveAReconnectAndAFullCache) {
  auto c = db->connect();
  ASSERT_TRUE(c);
  const QString pick = QStringLiteral("select :v + 0 as v");
  TIterator it;
  ASSERT_TRUE(c->openPrepared(pick, {{QStringLiteral("v"), 5}}, &it));
  const qint64 first = sessionOf(*c);
  // The kill goes through the suite's own connection, because c's session is the one being ended.
  ASSERT_TRUE(db->conn().exec(QStringLiteral("kill :id"), {{QStringLiteral("id"), first}}));
  // The loop waits at most 500 × 10 ms, about 5 s, for the killed id to leave the process list, so
  // the next call cannot reach the old link.
  for (int i = 0; i < 500 && db->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = :id"),
                                        {{QStringLiteral("id"), first}}) > 0; ++i)
    QThread::msleep(10);
  // The value 6 and a new connection_id show that the statement was prepared again on a new link,
  // not answered from the old one.
  ASSERT_TRUE(c->openPrepared(pick, {{QStringLiteral("v"), 6}}, &it)) << c->lastError().toStdString();
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getInt(QStringLiteral("v")), 6);
  EXPECT_NE(sessionOf(*c), first);

  // The multiplier is placed in the SQL text, so this makes 100 distinct statements. The second
  // round asks for the same texts again after all the others have been through the cache.
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 100; ++k) {
      ASSERT_TRUE(c->openPrepared(QStringLiteral("select :v * %1 as v").arg(k), {{QStringLiteral("v"), 3}}, &it))
          << c->lastError().toStdString();
      ASSERT_TRUE(it.next());
      EXPECT_EQ(it.getInt(QStringLiteral("v")), 3 * k);
    }
  // Checks that the server's count of prepared statements stays at or under 1000 after these 200
  // distinct texts.
  EXPECT_LE(db->scalar(QStringLiteral("select variable_value from information_schema.session_status "
                                      "where variable_name = 'Prepared_stmt_count'")),
            1000);
}

}  // namespace
