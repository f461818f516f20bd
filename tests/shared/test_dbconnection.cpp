#include <gtest/gtest.h>

#include <QThread>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"

namespace {

class DbConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("conn"), false);
    if (db->ok())
      db->conn().exec(QStringLiteral(
          "create table t (id integer auto_increment primary key, prim varchar(255)) default charset cp1251"));
  }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }
  // Kills the connection's session from the fixture's own connection and waits until it is gone.
  static void killAndWait(TDBConnection& c) {
    TIterator it = c.select(QStringLiteral("select connection_id()"));
    ASSERT_TRUE(it.next());
    const qint64 id = it.getInt64(0);
    ASSERT_TRUE(db->conn().exec(QStringLiteral("kill :id"), {{QStringLiteral("id"), id}}));
    for (int i = 0; i < 500 && db->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = :id"),
                                          {{QStringLiteral("id"), id}}) > 0; ++i)
      QThread::msleep(10);
  }
  static TestDatabase* db;
};
TestDatabase* DbConnectionTest::db = nullptr;

TEST_F(DbConnectionTest, TextsAreStoredAsCp1251AndWhatItCannotHoldBecomesAQuestionMark) {
  struct Case {
    QString text;
    QString stored;
    const char* hexStart;  // the stored bytes begin so
  };
  const Case kCases[] = {
      // "П" is 0xCF in cp1251: one byte per letter.
      {QStringLiteral("Пожарная тревога, зона №5 «ёЁ»"), QStringLiteral("Пожарная тревога, зона №5 «ёЁ»"), "CF"},
      {QStringLiteral("Тревога 🔥 火警!"), QStringLiteral("Тревога ? ??!"), "D2"},
      {QStringLiteral("😀"), QStringLiteral("?"), "3F"},
  };
  TDBConnection& c = db->conn();
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.stored.toStdString());
    ASSERT_TRUE(c.exec(QStringLiteral("insert into t(prim) values(:p)"), {{QStringLiteral("p"), k.text}}))
        << c.lastError().toStdString();
    TIterator it = c.select(QStringLiteral("select prim, hex(prim) h, length(prim) len from t where id=:id"),
                            {{QStringLiteral("id"), c.lastInsertId()}});
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getString(QStringLiteral("prim")), k.stored);
    EXPECT_TRUE(it.getString(QStringLiteral("h")).startsWith(QString::fromLatin1(k.hexStart)));
    EXPECT_EQ(it.getInt(QStringLiteral("len")), k.stored.size());
  }
}

TEST_F(DbConnectionTest, WrongLoginFailsWithTheServersTextAndLeavesNothingOpen) {
  TDBParams p = db->params();
  p.password = QStringLiteral("wrong");
  TDBConnection c;
  EXPECT_FALSE(c.MyConnectDB(p));
  EXPECT_TRUE(c.lastError().contains(QStringLiteral("Access denied"))) << c.lastError().toStdString();
  EXPECT_FALSE(c.isConnected());
  EXPECT_FALSE(c.exec(QStringLiteral("select 1")));
}

TEST_F(DbConnectionTest, TransactionRollsBackUnlessCommitted) {
  auto c = db->connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->exec(QStringLiteral("create table tx (n integer) engine=InnoDB")));
  {
    TDBTransaction tr(*c);
    ASSERT_TRUE(tr.started());
    c->exec(QStringLiteral("insert into tx values(1)"));
  }
  {
    TDBTransaction tr(*c);
    c->exec(QStringLiteral("insert into tx values(2)"));
    EXPECT_TRUE(tr.commit());
  }
  EXPECT_EQ(db->scalar(QStringLiteral("select group_concat(n) from tx")), 2);
}

// The server rolls back the open transaction of a link it drops; the rest of that transaction
// must fail too, not run on a fresh link where it would commit half of the work.
TEST_F(DbConnectionTest, ALinkLostInsideATransactionFailsTheWholeTransaction) {
  auto c = db->connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->exec(QStringLiteral("create table moved (n integer) engine=InnoDB")));
  ASSERT_TRUE(c->exec(QStringLiteral("create table source (n integer) engine=InnoDB")));
  ASSERT_TRUE(c->exec(QStringLiteral("insert into source values (1), (2)")));
  {
    TDBTransaction tr(*c);
    ASSERT_TRUE(tr.started());
    EXPECT_TRUE(c->exec(QStringLiteral("insert into moved select n from source")));
    killAndWait(*c);
    EXPECT_FALSE(c->exec(QStringLiteral("delete from source")));
    EXPECT_TRUE(c->lastError().contains(QStringLiteral("transaction"))) << c->lastError().toStdString();
    EXPECT_FALSE(tr.commit());
  }
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from source")), 2);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from moved")), 0);
  // Outside the transaction the connection mends itself again.
  EXPECT_TRUE(c->exec(QStringLiteral("delete from source where n = 1"))) << c->lastError().toStdString();
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from source")), 1);
}

TEST_F(DbConnectionTest, AProcedureCallLeavesTheLinkCleanForTheNextStatement) {
  auto c = db->connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->exec(QStringLiteral("create procedure two_results() begin select 1 as a; select 2 as b; end")));
  TIterator it = c->select(QStringLiteral("select connection_id()"));
  ASSERT_TRUE(it.next());
  const qint64 id = it.getInt64(0);
  it = c->select(QStringLiteral("call two_results()"));
  ASSERT_TRUE(it.next()) << c->lastError().toStdString();
  EXPECT_EQ(it.getInt(QStringLiteral("a")), 1);
  it = c->select(QStringLiteral("select connection_id()"));
  ASSERT_TRUE(it.next()) << c->lastError().toStdString();
  EXPECT_EQ(it.getInt64(0), id);  // the same session, not a reconnect
}

TEST_F(DbConnectionTest, AConnectionKilledByTheServerIsReopenedForTheNextStatement) {
  auto c = db->connect();
  ASSERT_TRUE(c);
  TIterator it = c->select(QStringLiteral("select connection_id()"));
  ASSERT_TRUE(it.next());
  const qint64 first = it.getInt64(0);
  killAndWait(*c);
  // The link was closed while idle: the layer notices before sending and opens a new one, so
  // no statement is lost to a connection the server has already dropped.
  ASSERT_TRUE(c->exec(QStringLiteral("insert into t(prim) values('after kill')"))) << c->lastError().toStdString();
  it = c->select(QStringLiteral("select connection_id()"));
  ASSERT_TRUE(it.next());
  EXPECT_NE(it.getInt64(0), first);
}

}  // namespace

// A streamed statement hands over the same rows as a fetched one, one at a time; a stop leaves
// the link clean for the next statement, and a failing statement is a failure, not an empty result.
TEST_F(DbConnectionTest, StreamedRowsMatchFetchedRowsAndAStopLeavesTheLinkClean) {
  TDBConnection& c = db->conn();
  ASSERT_TRUE(c.exec(QStringLiteral("create table s (n integer primary key, v varchar(300) null) default charset cp1251")));
  ASSERT_TRUE(c.exec(QStringLiteral("insert into s values (1, 'Тревога'), (2, null), (3, ''), (4, repeat('Я', 300)), (5, 'x')")));
  struct Case {
    const char* sql;
    int stopAfter;  // rows taken before the receiver stops; -1: all
    int rows;       // rows the receiver sees
    bool ok;
  };
  const Case kCases[] = {
      {"select n, v from s where n >= :from order by n", -1, 5, true},
      {"select n, v from s where n >= :from order by n", 2, 2, true},
      {"select n, v from s where n > :from + 10", -1, 0, true},
      {"select n, v from no_such_table where n = :from", -1, 0, false},
      {"update s set v = v where n = :from", -1, 0, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.sql);
    const TSqlParams params{{QStringLiteral("from"), 1}};
    TIterator whole;
    const bool fetched = c.open(QString::fromUtf8(k.sql), params, &whole);
    QStringList columns;
    std::vector<TDBRow> rows;
    bool stopped = true;
    const bool ok = c.stream(QString::fromUtf8(k.sql), params,
                             {[&](const QStringList& names) { columns = names; },
                              [&](const TDBRow& row) {
                                rows.push_back(row);
                                return k.stopAfter < 0 || int(rows.size()) < k.stopAfter;
                              }},
                             &stopped);
    EXPECT_EQ(ok, k.ok);
    EXPECT_EQ(ok, fetched);
    EXPECT_EQ(ok ? c.lastError() : QString(), QString());
    EXPECT_EQ(stopped, k.stopAfter > 0);
    ASSERT_EQ(int(rows.size()), k.rows);
    if (whole.result()) {
      EXPECT_EQ(columns, whole.result()->columns);
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], whole.result()->rows[i]);
    }
    // The link is ready for the next statement whatever happened.
    EXPECT_EQ(db->scalar(QStringLiteral("select 7")), 7);
    TIterator next = c.select(QStringLiteral("select count(*) from s"));
    ASSERT_TRUE(next.next()) << c.lastError().toStdString();
    EXPECT_EQ(next.getInt(0), 5);
  }
}
