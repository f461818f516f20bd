/*
 * Checks an arm schedule's round trip. The record is added, edited and saved through the console's
 * functions, then the same database row is read back with the receiving server's
 * TArmSchedule::fromRow, so both sides must agree on the column encoding and the 7×48 cell matrix.
 * A second test checks that rows failing validation are left out of the list the console offers.
 */
#include <gtest/gtest.h>

#include "gathex/armcontrol/armschedule.h"
#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/objects/armschedulerecord.h"

namespace {

class ArmScheduleRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString(); }
  TestDatabase m_db{"xqm6armsched"};
};

}  // namespace

TEST_F(ArmScheduleRecordTest, AddSaveReadAndDelete) {
  TDBConnection& c = m_db.conn();
  qint64 id = 0;
  // AddObjectSchedule creates a row for object 12 with default values and hands back its id, which
  // the later select, SetPartitionSchedule and DeleteObjectSchedule all use.
  ASSERT_TRUE(Succeeded(AddObjectSchedule(c, 12, &id)));
  QList<TArmScheduleRecord> list;
  ASSERT_TRUE(Succeeded(ReadObjectSchedules(c, 12, &list)));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].name, "Без названия");
  TArmScheduleRecord s = list[0];
  // The quotes in the name check that the text reaches the server side unchanged, as the name
  // comparison below confirms.
  s.name = "Рабочие 'дни'";
  s.mode = 3;
  s.alarmMessages = 2;
  s.maxDisarmTime = 95;
  s.longArmStart = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
  s.longArmStop = QDateTime(QDate(2026, 3, 2), QTime(18, 30));
  // Cells are (day, half-hour slot): day 0 is Monday and slot 16 is 08:00, so (6, 47) is Sunday
  // 23:30. 2026-03-02 is a Monday and 2026-03-08 a Sunday.
  s.setCell(0, 16, true);
  s.setCell(6, 47, true);
  ASSERT_TRUE(Succeeded(SaveObjectSchedule(c, s)));

  // The receiving server reads the same row back.
  TIterator it = c.select("select * from arm_schedules where id = :id", {{"id", id}});
  ASSERT_TRUE(it.next());
  const std::optional<TArmSchedule> server = TArmSchedule::fromRow(it);
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(server->mode, 3);
  EXPECT_EQ(server->alarmMessages, 2);
  EXPECT_EQ(server->maxDisarmTime, 95);
  EXPECT_EQ(server->name, "Рабочие 'дни'");
  EXPECT_EQ(server->longArmStop, s.longArmStop);
  // 08:10 lies inside the 08:00–08:30 slot that was set, while 08:30 on the line below starts slot
  // 17, which was not set.
  EXPECT_TRUE(server->cell(QDateTime(QDate(2026, 3, 2), QTime(8, 10))));    // Monday 08:00
  EXPECT_TRUE(server->cell(QDateTime(QDate(2026, 3, 8), QTime(23, 59))));   // Sunday 23:30
  EXPECT_FALSE(server->cell(QDateTime(QDate(2026, 3, 2), QTime(8, 30))));

  ASSERT_TRUE(Succeeded(SetPartitionSchedule(c, 12, 1, id)));  // no partition: nothing changes
  ASSERT_TRUE(Succeeded(DeleteObjectSchedule(c, id)));
  ASSERT_TRUE(Succeeded(ReadObjectSchedules(c, 12, &list)));
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(ArmScheduleRecordTest, UnreadableRowsAreNotOffered) {
  TDBConnection& c = m_db.conn();
  // Of these rows, b has mode 4, c has alarm_messages 0 and d has a 4-character matrix, and all
  // three are dropped. An empty matrix (a) or one of 336 = 7×48 characters (e) is kept.
  ASSERT_TRUE(c.exec("insert into arm_schedules (object_id, name, mode, alarm_messages, matrix) values "
                     "(13, 'a', 1, 1, ''), (13, 'b', 4, 1, ''), (13, 'c', 1, 0, ''), (13, 'd', 3, 1, '0101'),"
                     "(13, 'e', 3, 1, repeat('1', 336))"));
  QList<TArmScheduleRecord> list;
  ASSERT_TRUE(Succeeded(ReadObjectSchedules(c, 13, &list)));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].name, "a");
  EXPECT_EQ(list[1].name, "e");
  EXPECT_TRUE(list[1].cell(6, 47));
  // matrix() gives one character per cell, 336 in all, in the same form as the column.
  EXPECT_EQ(list[1].matrix(), QString(336, '1'));
}
