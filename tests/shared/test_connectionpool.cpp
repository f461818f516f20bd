/*
 * Tests a pool of database connections against a live server. Connections are taken with
 * lockConnection and given back with unlockConnection, and the pool keeps up to kMaxIdle of them
 * idle, closing the rest. Connections the server has dropped are not kept or handed out, and the
 * statement helpers borrow and return a connection on their own. The server's processlist shows
 * how many sessions really stay open. One test database with table t is shared by the whole suite.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QThread>
#include <vector>

#include "shared/db/connectionpool.h"
#include "tests/support/testdb.h"

namespace {

// Returns the server's session id for the connection, or -1 when the query yields no row, so two
// connections on the same session give the same id.
qint64 idOf(TDBConnection& c) {
  TIterator it = c.select(QStringLiteral("select connection_id()"));
  return it.next() ? it.getInt64(0, -1) : -1;
}

class ConnectionPoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("pool"), false);
    // The table is only created when the database opened; otherwise SetUp fails each test.
    if (db->ok()) db->conn().exec(QStringLiteral("create table t (id integer auto_increment primary key, n integer)"));
  }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }

  // Connections the server holds open to this database besides the fixture's own, once the
  // count has settled on the expected one (the server closes sessions asynchronously).
  qint64 serverConnections(qint64 expected) {
    // The processlist is polled up to 500 times, 10 ms apart, which is about 5 seconds. The last
    // count is returned so a mismatch shows its real value in the assertion.
    qint64 n = -1;
    for (int i = 0; i < 500; ++i) {
      n = db->scalar(QStringLiteral("select count(*) from information_schema.processlist "
                                    "where db = :db and id <> connection_id()"),
                     {{QStringLiteral("db"), db->name()}});
      if (n == expected) break;
      QThread::msleep(10);
    }
    return n;
  }
  void killAndWait(qint64 id) {
    // kill ends the session on the server. The loop then waits until the processlist no longer
    // lists it, so later steps see it gone.
    ASSERT_TRUE(db->conn().exec(QStringLiteral("kill :id"), {{QStringLiteral("id"), id}}));
    for (int i = 0; i < 500; ++i) {
      if (db->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = :id"),
                     {{QStringLiteral("id"), id}}) == 0)
        return;
      QThread::msleep(10);
    }
    FAIL() << "connection " << id << " was not killed";
  }
  static TestDatabase* db;
};
TestDatabase* ConnectionPoolTest::db = nullptr;

TEST_F(ConnectionPoolTest, KeepsThirtyIdleConnectionsAndFreesTheRest) {
  TDBConnectionPool pool(db->params());
  std::vector<std::unique_ptr<TDBConnection>> held;
  QSet<qint64> opened;
  // kMaxIdle + 1 connections are held at once; the test expects 31, so kMaxIdle is 30. Handing all
  // of them back must leave 30 idle and close the one over the limit, on the server as well.
  for (int i = 0; i < TDBConnectionPool::kMaxIdle + 1; ++i) {
    held.push_back(pool.lockConnection());
    ASSERT_TRUE(held.back()) << pool.lastError().toStdString();
    opened.insert(idOf(*held.back()));
  }
  EXPECT_EQ(pool.lockedCount(), 31);
  EXPECT_EQ(serverConnections(31), 31);
  for (auto& c : held) pool.unlockConnection(std::move(c));
  EXPECT_EQ(pool.lockedCount(), 0);
  EXPECT_EQ(pool.idleCount(), 30);
  EXPECT_EQ(serverConnections(30), 30);

  // Handing the idle ones out and back again opens nothing new.
  for (int i = 0; i < 2 * TDBConnectionPool::kMaxIdle; ++i) {
    auto c = pool.lockConnection();
    ASSERT_TRUE(c);
    EXPECT_TRUE(opened.contains(idOf(*c)));
    pool.unlockConnection(std::move(c));
  }
  EXPECT_EQ(pool.idleCount(), 30);
  EXPECT_EQ(serverConnections(30), 30);
}

TEST_F(ConnectionPoolTest, ADroppedConnectionIsFreedNotPooled) {
  TDBConnectionPool pool(db->params());
  auto c = pool.lockConnection();
  ASSERT_TRUE(c);
  // The session is killed while the connection is held. Giving the connection back then frees it
  // instead of putting it among the idle ones.
  killAndWait(idOf(*c));
  pool.unlockConnection(std::move(c));
  EXPECT_EQ(pool.idleCount(), 0);
  EXPECT_EQ(pool.lockedCount(), 0);

  // One dropped while it waited in the pool is reopened when it is handed out.
  c = pool.lockConnection();
  ASSERT_TRUE(c);
  const qint64 before = idOf(*c);
  pool.unlockConnection(std::move(c));
  ASSERT_EQ(pool.idleCount(), 1);
  // This time the session is killed while the connection waits idle. lockConnection must hand out
  // a working connection on a new session id.
  killAndWait(before);
  c = pool.lockConnection();
  ASSERT_TRUE(c);
  const qint64 after = idOf(*c);
  EXPECT_GT(after, 0);
  EXPECT_NE(after, before);
  pool.unlockConnection(std::move(c));
}

TEST_F(ConnectionPoolTest, StatementRoutinesGiveTheConnectionBack) {
  TDBConnectionPool pool(db->params());
  // The same :n is bound twice, so two rows get 7 and the update below affects 2.
  EXPECT_TRUE(pool.execute(QStringLiteral("insert into t(n) values(:n), (:n)"), {{QStringLiteral("n"), 7}}));
  EXPECT_EQ(pool.executeAffected(QStringLiteral("update t set n = 8 where n = 7")), 2);
  bool ok = false;
  TIterator it = pool.query(QStringLiteral("select count(*) c from t where n = :n"), {{QStringLiteral("n"), 8}}, &ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getInt(QStringLiteral("c")), 2);

  // A failing helper reports false, 0 rows or ok=false. Its lastError carries the server's text
  // naming the table.
  EXPECT_FALSE(pool.execute(QStringLiteral("update no_such_table set n = 1")));
  EXPECT_TRUE(pool.lastError().contains(QStringLiteral("no_such_table")));
  EXPECT_EQ(pool.executeAffected(QStringLiteral("update no_such_table set n = 1")), 0);
  it = pool.query(QStringLiteral("select * from no_such_table"), {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(it.next());
  // Every helper gave its connection back, and all of them reused the one idle connection.
  EXPECT_EQ(pool.lockedCount(), 0);
  EXPECT_EQ(pool.idleCount(), 1);
}

TEST_F(ConnectionPoolTest, AServerThatRefusesTheLoginGivesNoConnection) {
  TDBParams bad = db->params();
  bad.password = QStringLiteral("wrong");
  TDBConnectionPool pool(bad);
  // With the login refused there is no connection at all. The helpers fail without leaving
  // anything locked or idle.
  EXPECT_EQ(pool.lockConnection(), nullptr);
  EXPECT_TRUE(pool.lastError().contains(QStringLiteral("Access denied"))) << pool.lastError().toStdString();
  EXPECT_FALSE(pool.execute(QStringLiteral("select 1")));
  bool ok = true;
  EXPECT_FALSE(pool.query(QStringLiteral("select 1"), {}, &ok).next());
  EXPECT_FALSE(ok);
  EXPECT_EQ(pool.lockedCount(), 0);
  EXPECT_EQ(pool.idleCount(), 0);
}

}  // namespace
