#include <gtest/gtest.h>

#include <vector>

#include "shared/db/dbconnection.h"
#include "shared/db/statements.h"
#include "tests/support/testdb.h"

namespace {

TEST(StatementsTest, IdentityRoutinesReadTheTablesCounters) {
  TestDatabase db(QStringLiteral("stmt"), false);
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  TDBConnection& c = db.conn();
  ASSERT_TRUE(c.exec(QStringLiteral("create table opr (id integer auto_increment primary key, n integer) auto_increment = 41")));
  // The table status shows the counter the next insert takes; the routine answers one above it.
  EXPECT_EQ(MyNextGenValue(c, QStringLiteral("opr"), QStringLiteral("opr_generator")), 42);
  ASSERT_TRUE(c.exec(QStringLiteral("insert into opr(n) values(1)")));
  EXPECT_EQ(MyLastInsertId(c), 41);
  EXPECT_EQ(c.lastInsertId(), 41);
  EXPECT_EQ(MyNextGenValue(c, QStringLiteral("no_such_table")), -1);
  // A table name is a value of the statement, never part of its text.
  EXPECT_EQ(MyNextGenValue(c, QStringLiteral("opr' or '1'='1")), -1);
}

// The retry of updates that must not be lost: two attempts at most, a pause after each failure,
// and the pause cut short when the program stops.
TEST(StatementsTest, RetryTriesTwiceAndStopsWaitingWhenTold) {
  struct Case {
    const char* what;
    std::vector<bool> results;  // what each attempt returns
    bool keepWaiting;
    bool expected;
    int attempts;
  };
  const Case kCases[] = {
      {"first attempt succeeds", {true}, true, true, 1},
      {"second attempt succeeds", {false, true}, true, true, 2},
      {"both fail", {false, false, true}, true, false, 2},
      {"stopping ends the pause", {false, true}, false, false, 1},
  };
  const int savedPause = RetryPauseMs;
  RetryPauseMs = 100;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int attempts = 0;
    const bool ok = MyRetry([&] { return c.results[static_cast<size_t>(attempts++)]; },
                            [&] { return c.keepWaiting; });
    EXPECT_EQ(ok, c.expected);
    EXPECT_EQ(attempts, c.attempts);
  }
  RetryPauseMs = savedPause;
}

}  // namespace
