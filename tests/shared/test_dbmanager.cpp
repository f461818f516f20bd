/*
 * Tests TDBManager, which hands out TDBConMgr slots over database connections, together with each
 * slot's user and error counts, against a live server. A caller takes a slot with
 * MyGetPooledConnection, wraps each statement in enter and leave, and returns the slot with
 * MyLeaveConnection. MyExecSQL and MyOpenIterator do all of this per statement and log any
 * failure. The first constructor argument, called capacity here, together with the idle keep time
 * and a connection ceiling, decides when a connection opens or an idle one closes. The tests read
 * the server's processlist to see which sessions stay open, and a log file to see what is
 * reported.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"
#include "tests/support/logfile.h"

namespace {


// The slot is entered only for the select itself. The result is -1 when enter is refused or no row
// comes back.
qint64 connectionIdOf(TDBConMgr* mgr) {
  if (!mgr->enter()) return -1;
  TIterator it = mgr->connection().select(QStringLiteral("select connection_id()"));
  mgr->leave();
  return it.next() ? it.getInt64(0, -1) : -1;
}

class DbManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("mgr"), false);
    if (db->ok()) db->conn().exec(QStringLiteral("create table t (id integer auto_increment primary key, n integer)"));
  }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    ASSERT_TRUE(m_dir.isValid());
  }
  // True once the server no longer lists the connection (closing is asynchronous on its side).
  bool serverClosed(qint64 id) {
    // The processlist is polled for up to about 5 seconds. The function is false if the session is
    // still listed after that.
    for (int i = 0; i < 500; ++i) {
      if (db->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = :id"),
                     {{QStringLiteral("id"), id}}) == 0)
        return true;
      QThread::msleep(10);
    }
    return false;
  }
  QString logPath() const { return m_dir.filePath(QStringLiteral("DBLog.txt")); }

  static TestDatabase* db;
  QTemporaryDir m_dir;
  // m_log is declared after m_dir, so the temporary directory exists before the logger opens its
  // file in it.
  TLogger m_log{m_dir.filePath(QStringLiteral("DBLog.txt"))};
};
TestDatabase* DbManagerTest::db = nullptr;

TEST_F(DbManagerTest, OneUserPerConnectionGivesTwoThreadsTwoConnectionsAndClosesTheIdleExtra) {
  // With capacity 1 each slot serves one user, so two threads holding slots at the same time need
  // two connections.
  TDBManager manager(1, m_log, db->params());
  TDBConMgr* got[2] = {nullptr, nullptr};
  qint64 ids[2] = {-1, -1};
  std::barrier bothHold(2);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      got[i] = manager.MyGetPooledConnection();
      if (got[i]) ids[i] = connectionIdOf(got[i]);
      bothHold.arrive_and_wait();  // neither gives its slot back before both have one
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(got[0] && got[1]);
  EXPECT_NE(got[0], got[1]);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(manager.size(), 2);

  // With no idle keep time set, the next request after both slots come back keeps one connection.
  // The idle extra is closed, both in the manager and on the server.
  MyLeaveConnection(got[0]);
  MyLeaveConnection(got[1]);
  TDBConMgr* again = manager.MyGetPooledConnection();
  ASSERT_TRUE(again == got[0] || again == got[1]);
  EXPECT_EQ(manager.size(), 1);
  const qint64 kept = connectionIdOf(again);
  const qint64 closed = kept == ids[0] ? ids[1] : ids[0];
  EXPECT_TRUE(kept == ids[0] || kept == ids[1]);
  EXPECT_TRUE(serverClosed(closed));

  // While that slot is held, the next request needs a connection of its own again.
  TDBConMgr* third = manager.MyGetPooledConnection();
  ASSERT_TRUE(third);
  EXPECT_NE(third, again);
  EXPECT_EQ(manager.size(), 2);
  MyLeaveConnection(third);
  MyLeaveConnection(again);
}

// Users that take a slot per operation: an idle extra connection stays for the keep time, so a
// burst of look-ups reuses it instead of logging in again; after that time it is closed.
TEST_F(DbManagerTest, IdleKeepHoldsExtraConnectionsForReuse) {
  TDBManager manager(1, m_log, db->params());
  // An idle extra connection now survives for 400 ms after it is given back.
  manager.setIdleKeepMs(400);
  TDBConMgr* first = manager.MyGetPooledConnection();
  TDBConMgr* second = manager.MyGetPooledConnection();
  ASSERT_TRUE(first && second);
  const qint64 secondId = connectionIdOf(second);
  MyLeaveConnection(second);
  MyLeaveConnection(first);
  // Each burst needs two slots at once. The second request must get the kept extra slot back, so
  // size stays at 2 and no new login happens.
  for (int burst = 0; burst < 3; ++burst) {
    TDBConMgr* a = manager.MyGetPooledConnection();
    TDBConMgr* b = manager.MyGetPooledConnection();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(manager.size(), 2) << "burst " << burst;
    EXPECT_EQ(b, second) << "the idle extra connection is taken again";
    MyLeaveConnection(b);
    MyLeaveConnection(a);
  }
  EXPECT_FALSE(serverClosed(secondId));
  // 500 ms is more than the 400 ms keep time. The next request therefore closes the expired extra
  // and leaves one connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  TDBConMgr* after = manager.MyGetPooledConnection();
  ASSERT_TRUE(after);
  EXPECT_EQ(manager.size(), 1);
  EXPECT_TRUE(serverClosed(secondId));
  MyLeaveConnection(after);
}

TEST_F(DbManagerTest, TooManyErrorsRefuseEnterAndLeave) {
  struct Case {
    int capacity;
    int errors;
    bool usable;
  };
  // errorLimit is max(capacity, 10), and enter is refused only once the errors exceed it. Capacity
  // 20 allows 20 errors and refuses at 21. Capacity 1 still gets a limit of 10, so 10 errors pass
  // and 11 fail.
  const Case kCases[] = {
      {10, 10, true}, {10, 11, false}, {20, 11, true}, {20, 21, false}, {1, 10, true}, {1, 11, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", errors " << c.errors);
    TDBConMgr mgr(c.capacity, DummyLogger());
    for (int i = 0; i < c.errors; ++i) mgr.addError(QStringLiteral("if not MyUpdateOnlineDate 1"));
    EXPECT_EQ(mgr.errorLimit(), std::max(c.capacity, 10));
    EXPECT_EQ(mgr.enter(), c.usable);
    if (c.usable) EXPECT_TRUE(mgr.leave());
  }
  // An error that arrives while a user is inside is reported when it leaves.
  TDBConMgr mgr(10, m_log);
  for (int i = 0; i < 10; ++i) mgr.addError(QStringLiteral("e"));
  ASSERT_TRUE(mgr.enter());
  // This is the eleventh error, arriving while a user is inside. leave reports it by returning
  // false, and the log's last line carries its text.
  mgr.addError(QStringLiteral("if not MyUpdateOnlineDate 1"));
  EXPECT_FALSE(mgr.leave());
  EXPECT_EQ(LogFileTexts(logPath()).last(), QStringLiteral(" [ERROR] (TDBConMgr.addError): if not MyUpdateOnlineDate 1"));
}

TEST_F(DbManagerTest, ABrokenConnectionIsReplacedOnceNobodyHoldsIt) {
  TDBManager manager(2, m_log, db->params());
  TDBConMgr* a = manager.MyGetPooledConnection();
  ASSERT_TRUE(a);
  const qint64 idA = connectionIdOf(a);
  // Capacity 2 gives a limit of max(2, 10) = 10, so 11 errors put the slot over it.
  for (int i = 0; i < 11; ++i) a->addError(QStringLiteral("failed"));

  // Still held: it stays, and a fresh connection serves the next request.
  TDBConMgr* b = manager.MyGetPooledConnection();
  ASSERT_TRUE(b);
  EXPECT_NE(b, a);
  EXPECT_EQ(manager.size(), 2);
  MyLeaveConnection(b);

  // Given back: the next request drops it.
  MyLeaveConnection(a);
  // Now that nobody holds the broken slot, this request drops it, closing its session. The slot
  // handed out has no errors.
  TDBConMgr* c = manager.MyGetPooledConnection();
  ASSERT_TRUE(c);
  EXPECT_EQ(manager.size(), 1);
  EXPECT_EQ(c->errors(), 0);
  EXPECT_TRUE(serverClosed(idA));
  MyLeaveConnection(c);
}

TEST_F(DbManagerTest, PooledStatementsGiveTheSlotBackAndLogFailures) {
  TDBManager manager(10, m_log, db->params());
  // Each helper takes a slot, runs the statement and gives the slot back, whether it succeeds or
  // fails.
  EXPECT_TRUE(MyExecSQL(manager, QStringLiteral("insert into t(n) values(:n)"), {{QStringLiteral("n"), 5}}));
  bool ok = false;
  TIterator it = MyOpenIterator(manager, QStringLiteral("select n from t where n = 5"), {}, &ok);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getInt(QStringLiteral("n")), 5);

  EXPECT_FALSE(MyExecSQL(manager, QStringLiteral("insert into no_such_table values(1)")));
  it = MyOpenIterator(manager, QStringLiteral("select * from no_such_table"), {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(it.next());

  ASSERT_EQ(manager.size(), 1);
  TDBConMgr* mgr = manager.MyGetPooledConnection();
  // A count of 1 means only this holder is inside, so the failed statements gave their slots back.
  // The two errors are the two failed statements counted on this slot.
  EXPECT_EQ(mgr->users(), 1);  // the failed statements gave their slots back
  EXPECT_EQ(mgr->errors(), 2);
  MyLeaveConnection(mgr);

  const QStringList texts = LogFileTexts(logPath());
  // The log frames each failure line between two lines of 56 '#' characters.
  const QString bar(56, QLatin1Char('#'));
  const qsizetype at = texts.indexOf(QRegularExpression(QStringLiteral("^!!! Ошибка \\(MyExecSQL\\): .*no_such_table.*")));
  ASSERT_GT(at, 0) << texts.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(texts[at - 1], bar);
  EXPECT_EQ(texts[at + 1], bar);
  EXPECT_TRUE(texts.indexOf(QRegularExpression(QStringLiteral("^!!! Ошибка \\(MyOpenIterator\\): .*"))) > 0);
}

TEST_F(DbManagerTest, NoConnectionMeansNothingRuns) {
  TDBParams bad = db->params();
  bad.password = QStringLiteral("wrong");
  TDBManager manager(10, m_log, bad);
  EXPECT_EQ(manager.MyGetPooledConnection(), nullptr);
  EXPECT_FALSE(MyExecSQL(manager, QStringLiteral("insert into t(n) values(1)")));
  bool ok = true;
  EXPECT_FALSE(MyOpenIterator(manager, QStringLiteral("select 1"), {}, &ok).next());
  EXPECT_FALSE(ok);
  EXPECT_EQ(manager.size(), 0);
  // The failed login is logged at least once; the helpers may add lines of their own.
  EXPECT_TRUE(LogFileTexts(logPath()).filter(QStringLiteral("!!! Ошибка (MyGetPooledConnection): Не могу подключиться к БД!")).size() >= 1);
}

TEST_F(DbManagerTest, ThreadsSharingConnectionsLoseNoStatement) {
  // With capacity 3, 8 threads make 40 inserts each with distinct values. All 320 values must
  // arrive, and the manager must never open more connections than there are threads.
  TDBManager manager(3, m_log, db->params());
  ASSERT_TRUE(db->conn().exec(QStringLiteral("delete from t")));
  constexpr int kThreads = 8, kEach = 40;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (!MyExecSQL(manager, QStringLiteral("insert into t(n) values(:n)"), {{QStringLiteral("n"), t * 1000 + i}}))
          ++failed;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(distinct n) from t")), kThreads * kEach);
  EXPECT_LE(manager.size(), kThreads);
}

}  // namespace

// A ceiling on the connections a manager opens: past it, users share the least used connection
// and wait for its statements in turn instead of failing.
TEST_F(DbManagerTest, CeilingMakesUsersShareInsteadOfFailing) {
  struct Case {
    int capacity, ceiling, users, connections;
  };
  // Case {1, 2, 5, 2}: five single-user slots are capped at two connections. Case {1, 0, 4, 4}: a
  // ceiling of 0 sets no cap, so four users get four connections. Case {3, 1, 7, 1}: all seven
  // users share one connection.
  const Case kCases[] = {{1, 2, 5, 2}, {2, 3, 5, 3}, {1, 0, 4, 4}, {3, 1, 7, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " ceiling " << c.ceiling);
    TDBManager manager(c.capacity, m_log, db->params());
    manager.setMaxConnections(c.ceiling);
    std::vector<TDBConMgr*> taken;
    for (int i = 0; i < c.users; ++i) {
      TDBConMgr* mgr = manager.MyGetPooledConnection();
      ASSERT_NE(mgr, nullptr);
      taken.push_back(mgr);
    }
    EXPECT_EQ(manager.size(), c.connections);
    // Every user's statements run, the shared ones one after another.
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (TDBConMgr* mgr : taken)
      threads.emplace_back([&, mgr] {
        for (int k = 0; k < 20; ++k) {
          // Users on a shared connection enter in turn. A refused enter ends that thread early,
          // which would leave done below 20 per user.
          if (!mgr->enter()) return;
          const bool ok = mgr->connection().exec(QStringLiteral("insert into t (n) values (1)"));
          mgr->leave();
          if (ok) ++done;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(done.load(), 20 * c.users);
    // Each slot is given back once for each time it was taken, including the shared ones.
    for (TDBConMgr* mgr : taken) MyLeaveConnection(mgr);
  }
}
