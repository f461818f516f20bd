/*
 * Tests the staff-tree routines on the suser table. In that table, owner is a row's parent and
 * xcount is the number of its direct children. The fixture adds two branches under root 1 and sets
 * root's count to 2 to match. The tests then check that refusal, delete, subtree test, move and
 * recount keep or restore those counts.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/core/stafftree.h"

namespace {

// Root 1 > group 10 (members 11, 12, 13) and group 20 > subgroup 21 > person 22.
class StaffTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    ASSERT_TRUE(m_db.conn().exec(
        "insert into suser (id, owner, text, xcount, picture) values "
        "(10, 1, 'Группа', 3, 1), (11, 10, 'А', 0, 2), (12, 10, 'Б', 0, 2), (13, 10, 'В', 0, 2), "
        "(20, 1, 'Отдел', 1, 1), (21, 20, 'Смена', 1, 1), (22, 21, 'Г', 0, 2)"));
    ASSERT_TRUE(m_db.conn().exec("update suser set xcount = 2 where id = 1"));
  }
  // Reads one row's stored child count, to compare with the expected tree shape.
  qint64 xcount(int id) { return m_db.scalar(QString("select xcount from suser where id = %1").arg(id)); }

  // gtest builds a new fixture object for each test, so this member is constructed again for every
  // test.
  TestDatabase m_db{"xqm6staff"};
};

}  // namespace

// Ids 0 and 1 are refused without the error flag. Group 10 is refused as an error because it still
// has 3 members. Leaf 11 gets an empty refusal. The call itself succeeds in every case.
TEST_F(StaffTreeTest, DeletionRefusals) {
  struct Case {
    qint64 id;
    QString refusal;
    bool isError;
  };
  const Case kCases[] = {
      {0, "Запрещено удалять пользователя с кодом 0", false},
      {1, "Запрещено удалять пользователя с кодом 1", false},
      {10, "Ошибка! Не могу удалить группу, т.к. в ней есть ещё 3 пользователей!", true},
      {11, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    QString refusal;
    // The flag starts as true, so the case for id 11 shows that the routine clears it.
    bool isError = true;
    ASSERT_TRUE(Succeeded(StaffDeleteRefusal(m_db.conn(), c.id, &refusal, &isError)));
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(isError, c.isError);
  }
}

TEST_F(StaffTreeTest, DeleteAndMoveKeepTheCounts) {
  // StaffDelete receives the owner too. Deleting 11 lowers group 10's count from 3 to 2.
  ASSERT_TRUE(Succeeded(StaffDelete(m_db.conn(), 11, 10)));
  EXPECT_EQ(m_db.scalar("select count(*) from suser where id = 11"), 0);
  EXPECT_EQ(xcount(10), 2);

  // Into its own subtree or onto itself: refused.
  struct Move {
    qint64 target;
    qint64 moved;
    bool inside;
  };
  // Group 20 contains 22 through subgroup 21, so a move to 22 is inside its subtree, and so is a
  // move onto itself. Group 10 lies outside it.
  const Move kMoves[] = {{22, 20, true}, {20, 20, true}, {10, 20, false}};
  for (const Move& m : kMoves) {
    SCOPED_TRACE(m.target);
    // The output starts as the opposite of the expected value, so a call that does not write it
    // fails the check.
    bool inside = !m.inside;
    EXPECT_TRUE(Succeeded(StaffIsInSubtree(m_db.conn(), "suser", m.target, m.moved, &inside)));
    EXPECT_EQ(inside, m.inside);
  }

  // Subgroup 21 moves from owner 20 to 10. Owner 20 drops from 1 to 0, and group 10 rises from 2,
  // after the deletion above, to 3.
  ASSERT_TRUE(Succeeded(StaffMove(m_db.conn(), 21, 20, 10)));
  EXPECT_EQ(m_db.scalar("select owner from suser where id = 21"), 10);
  EXPECT_EQ(xcount(20), 0);
  EXPECT_EQ(xcount(10), 3);
}

TEST_F(StaffTreeTest, RecountFixesWrongCounts) {
  ASSERT_TRUE(m_db.conn().exec("update suser set xcount = 7 where id = 10"));
  ASSERT_TRUE(m_db.conn().exec("update suser set xcount = 0 where id = 21"));
  // The result counts the rows it corrected: at least the two broken here. A second run finds
  // nothing and returns 0.
  EXPECT_GE(StaffRecount(m_db.conn(), "suser"), 2);
  EXPECT_EQ(xcount(10), 3);
  EXPECT_EQ(xcount(21), 1);
  EXPECT_EQ(StaffRecount(m_db.conn(), "suser"), 0);
}
