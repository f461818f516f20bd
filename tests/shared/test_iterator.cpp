/*
 * Checks TIterator on results from a TestDatabase connection: next() lands on the first row on its
 * first call and stays false at the end, and reset() allows a second pass. An iterator without
 * rows and a NULL cell give the caller's default, values convert from their text, and an unknown
 * column throws TDBError. One database serves the whole suite.
 */
#include <gtest/gtest.h>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"

namespace {

class IteratorTest : public ::testing::Test {
 protected:
  // Made once for the suite and deleted after its last test; SetUp fails each test when it did not
  // come up.
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("iter"), false); }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }
  // Uses EXPECT rather than ASSERT because ASSERT can only stand in a function returning void.
  TIterator select(const char* sql) {
    TIterator it;
    EXPECT_TRUE(db->conn().open(QString::fromUtf8(sql), {}, &it)) << db->conn().lastError().toStdString();
    return it;
  }
  static TestDatabase* db;
};
TestDatabase* IteratorTest::db = nullptr;

TEST_F(IteratorTest, NextReportsTheFirstRowWithoutMovingThenMoves) {
  struct Case {
    const char* sql;
    std::vector<int> values;
  };
  const Case kCases[] = {
      {"select 1 as v from dual where 1 = 0", {}},
      {"select 7 as v", {7}},
      {"select 1 as v union all select 2 union all select 3", {1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    TIterator it = select(c.sql);
    // Getcount is known before the first next().
    EXPECT_EQ(it.Getcount(), static_cast<int>(c.values.size()));
    for (int pass = 0; pass < 2; ++pass) {  // the second pass after reset() sees the same rows
      std::vector<int> seen;
      while (it.next()) seen.push_back(it.getInt(QStringLiteral("v"), -1));
      EXPECT_EQ(seen, c.values);
      EXPECT_FALSE(it.next());  // stays at the end
      it.reset();
    }
  }
}

TEST_F(IteratorTest, WithoutAResultItIsEmptyAndGivesDefaults) {
  TIterator it;
  EXPECT_EQ(it.Getcount(), 0);
  EXPECT_FALSE(it.next());
  EXPECT_EQ(it.getInt(QStringLiteral("any"), 5), 5);
  EXPECT_EQ(it.getString(QStringLiteral("any"), QStringLiteral("d")), QStringLiteral("d"));

  // A failed statement hands back such an iterator too.
  TIterator failed;
  // open() reports the failure, sets lastError and leaves the iterator with no rows.
  EXPECT_FALSE(db->conn().open(QStringLiteral("select * from no_such_table"), {}, &failed));
  EXPECT_FALSE(db->conn().lastError().isEmpty());
  EXPECT_FALSE(failed.next());
}

TEST_F(IteratorTest, NullGivesTheDefaultAndValuesConvert) {
  TIterator it = select(
      "select null as n, 42 as i, -7 as neg, 2.5 as f, 'Тест' as s, "
      "cast('2026-03-01 23:59:58' as datetime) as dt, 1 as b, '0A1Bff' as hex, "
      "cast(null as datetime) as ndt");
  ASSERT_TRUE(it.next());
  const QString n = QStringLiteral("n");
  EXPECT_TRUE(it.isNull(n));
  EXPECT_EQ(it.getInt(n, 99), 99);
  EXPECT_EQ(it.getString(n, QStringLiteral("def")), QStringLiteral("def"));
  EXPECT_DOUBLE_EQ(it.getFloat(n, 1.5), 1.5);
  // For NULL each getter returns its default, so getBool gives true here only because true was
  // passed.
  EXPECT_TRUE(it.getBool(n, true));
  EXPECT_EQ(it.getTimestamp(n, 17), 17);
  EXPECT_TRUE(it.getStream(n).isEmpty());
  EXPECT_FALSE(it.getDateTime(QStringLiteral("ndt")).isValid());
  EXPECT_FALSE(it.get(n).isValid());

  EXPECT_EQ(it.getInt(QStringLiteral("i"), 0), 42);
  EXPECT_EQ(it.getInt(QStringLiteral("NEG")), -7);  // names are case-insensitive
  EXPECT_DOUBLE_EQ(it.getFloat(QStringLiteral("f")), 2.5);
  EXPECT_EQ(it.getString(QStringLiteral("s")), QStringLiteral("Тест"));
  EXPECT_EQ(it.getDateTime(QStringLiteral("dt")), QDateTime(QDate(2026, 3, 1), QTime(23, 59, 58)));
  EXPECT_TRUE(it.getBool(QStringLiteral("b")));
  // getStream reads the hex text as bytes.
  EXPECT_EQ(it.getStream(QStringLiteral("hex")), QByteArray::fromHex("0a1bff"));
  // Position 1 is i, as n is position 0.
  EXPECT_EQ(it.getInt(1), 42);  // by position
}

TEST_F(IteratorTest, AMissingFieldRaisesTheDataAccessError) {
  TIterator it = select("select 1 as a");
  ASSERT_TRUE(it.next());
  EXPECT_THROW(it.getInt(QStringLiteral("b"), 0), TDBError);
  EXPECT_THROW(it.getString(QStringLiteral("b")), TDBError);
  EXPECT_THROW(it.isNull(QStringLiteral("b")), TDBError);
  // Position 3 is out of range since the result has only column 0.
  EXPECT_THROW(it.getInt(3), TDBError);
  // Even past the last row a wrong name is a programming error, not a default.
  EXPECT_FALSE(it.next());
  EXPECT_THROW(it.getInt(QStringLiteral("b")), TDBError);
}

}  // namespace
