/*
 * Tests the reminder helpers. LastDueReminder takes a list in fire order and a moment, and returns
 * the index of the last reminder already due. ReadPendingReminders loads the uncleared reminders
 * from a database, and ReminderRowTexts turns each one into its row: texts from its journal
 * record, object, record type and user. One TestDatabase is shared by the whole suite, and SetUp
 * empties and refills its tables so that each test starts from the same three reminders, one of
 * them cleared.
 */
#include <gtest/gtest.h>

#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/journal/reminders.h"

namespace {

// Builds a reminder with only its fire time set, parsed from the fixed format; every other field
// keeps its default.
TReminder at(const char* fire) {
  TReminder r;
  r.fireDate = QDateTime::fromString(QString::fromLatin1(fire), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return r;
}

TEST(LastDueReminder, DueFromItsMinuteOn) {
  // Two reminders share 10:15, so at 10:15:00 both become due together and the result jumps from 0
  // straight to 2, never 1.
  const TReminderList list = {at("2026-03-04 09:00:00"), at("2026-03-04 10:15:00"), at("2026-03-04 10:15:00"),
                              at("2026-03-05 08:00:00")};
  struct Case {
    const char* now;
    int lastDue;
  };
  // Each case pairs a moment with the expected index; -1 means nothing is due yet, as at 08:59:59,
  // one second before the first reminder.
  const Case kCases[] = {
      {"2026-03-04 08:59:59", -1},
      {"2026-03-04 09:00:00", 0},
      {"2026-03-04 10:14:59", 0},
      {"2026-03-04 10:15:00", 2},  // both of 10:15 at once, and every earlier one
      {"2026-03-04 23:00:00", 2},
      {"2026-03-05 08:00:00", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(LastDueReminder(list, QDateTime::fromString(QString::fromLatin1(c.now), "yyyy-MM-dd HH:mm:ss")), c.lastDue);
  }
  // An empty list yields -1 whatever the time.
  EXPECT_EQ(LastDueReminder({}, QDateTime::currentDateTime()), -1);
}

class PendingRemindersTest : public ::testing::Test {
 protected:
  // One database serves the whole suite, created once and deleted after its last test; SetUp
  // resets its content for each test.
  static void SetUpTestSuite() { db = new TestDatabase("xqm6reminders"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    for (const char* t : {"object_journal", "reminders", "pr", "web_users"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    // Objects 5 and 6 are deleted by id before being inserted, so rows left from an earlier run
    // cannot clash with the insert; the other tables are emptied whole.
    ASSERT_TRUE(c.exec("delete from obj where id in (5, 6)"));
    ASSERT_TRUE(c.exec("insert into obj (id, obj) values (5, 'Склад №1'), (6, 'Аптека')"));
    ASSERT_TRUE(c.exec("insert into web_users (id, username) values (7, 'Петров'), (8, 'Иванова')"));
    ASSERT_TRUE(c.exec("insert into pr (id, pr, id_pic) values (2, 'Звонок', 3)"));
    // The comment carries double quotes, so the read must return it unchanged.
    ASSERT_TRUE(c.exec("insert into object_journal (id, object_id, record_type, comment, user_id, store_date) values "
                       "(40, 5, 2, 'Перезвонить \"после обеда\"', 7, '2026-03-04 09:00:00'),"
                       "(41, 6, 2, 'Уточнить ключи', 8, '2026-03-04 09:30:00')"));
    // Reminder 3 fires earliest, at 08:00, but is cleared, so the read must leave it out by its
    // cleared flag rather than by time; reminder 2 fires before reminder 1.
    ASSERT_TRUE(c.exec("insert into reminders (id, journal_event_id, created_by, create_date, fire_date, cleared) values "
                       "(1, 40, 7, '2026-03-04 09:00:00', '2026-03-04 14:00:00', 0),"
                       "(2, 41, 8, '2026-03-04 09:30:00', '2026-03-04 10:15:00', 0),"
                       "(3, 41, 8, '2026-03-04 09:30:00', '2026-03-04 08:00:00', 1)"));
  }
  static TestDatabase* db;
};
TestDatabase* PendingRemindersTest::db = nullptr;

TEST_F(PendingRemindersTest, PendingOnlyEarliestFirstWithTheirTexts) {
  TReminderList list;
  ASSERT_TRUE(Succeeded(ReadPendingReminders(db->conn(), &list)));
  // Only reminders 1 and 2 are pending, and reminder 2 comes first because 10:15 is before 14:00,
  // although its id is higher.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].id, 2);
  EXPECT_EQ(list[0].objectId, 6);
  // Row texts run fire date, create date, record type name, object id, object name, comment and
  // user name, with dates as dd.MM.yyyy HH:mm:ss.
  EXPECT_EQ(ReminderRowTexts(list[0]), (QStringList{"04.03.2026 10:15:00", "04.03.2026 09:30:00", "Звонок", "6",
                                                    "Аптека", "Уточнить ключи", "Иванова"}));
  EXPECT_EQ(list[1].id, 1);
  EXPECT_EQ(list[1].journalId, 40);
  // The icon id comes from the record type row: pr 2 has id_pic 3.
  EXPECT_EQ(list[1].iconId, 3);
  EXPECT_EQ(ReminderRowTexts(list[1]), (QStringList{"04.03.2026 14:00:00", "04.03.2026 09:00:00", "Звонок", "5",
                                                    "Склад №1", "Перезвонить \"после обеда\"", "Петров"}));
}

TEST_F(PendingRemindersTest, AFailedReadKeepsWhatTheCallerHad) {
  TReminderList list = {at("2026-03-04 09:00:00")};
  // A default-constructed connection is not open, so the read must fail.
  TDBConnection closed;
  EXPECT_TRUE(Failed(ReadPendingReminders(closed, &list)));
  // On failure the caller's list keeps its one entry.
  EXPECT_EQ(list.size(), 1);
}

}  // namespace
