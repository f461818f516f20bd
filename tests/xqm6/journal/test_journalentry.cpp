/*
 * Tests AddJournalEntry, which stores one journal record and optionally its reminder, together
 * with ReminderFireTime, ClearReminder and the JournalEntryAllowed rule. Each test starts with
 * empty object_journal and reminders tables in a suite-wide database, and entry() builds a record
 * for object 5, type 2, user 7. AddJournalEntry is given the fixed kNow as the record's store date
 * and the reminder's create date, and it reports new ids through out-parameters that are set to 0
 * on failure. TRefusedInserts sets up inserts into a table that match a condition to be refused;
 * the tests then expect the whole entry to fail and leave nothing stored.
 */
#include <gtest/gtest.h>

#include "tests/support/refusedinserts.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/journal/journalentry.h"

namespace {

TestDatabase* db = nullptr;
// Fixed so that store_date and create_date can be compared exactly after reading them back.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 14, 30));

class JournalEntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6journalentry"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    ASSERT_TRUE(db->conn().exec("delete from object_journal"));
    ASSERT_TRUE(db->conn().exec("delete from reminders"));
  }
  TJournalEntry entry(const QString& comment) {
    TJournalEntry e;
    e.objectId = 5;
    e.recordType = 2;
    e.comment = comment;
    e.userId = 7;
    return e;
  }
};

// The limit counts the comment as it stands quoted in SQL: quotes, backslashes and line breaks
// take two characters each; blanks around it are trimmed first.
TEST_F(JournalEntryTest, CommentLimitCountsTheQuotedForm) {
  struct Case {
    const char* name;
    QString comment;
    bool stored;
  };
  // Worked counts: 128 double quotes and 128 backslashes quote to 512. Each "а\r\nб" is 4
  // characters and 6 quoted, so 85 of them make 510, and "вг" brings that to 512. Each "x\n"
  // quotes to 3, so 170 make 510, and "xyz" gives 513. Each mixed chunk is 26 characters and 30
  // quoted, so 16 make 480, and 32 letters give 512.
  const Case kCases[] = {
      {"512 letters", QString(512, QChar(0x436)), true},
      {"513 letters", QString(513, QChar(0x436)), false},
      {"256 apostrophes", QString(256, QLatin1Char('\'')), true},
      {"257 apostrophes", QString(257, QLatin1Char('\'')), false},
      {"double quotes and backslashes, 512 quoted", QString(128, QLatin1Char('"')) + QString(128, QLatin1Char('\\')), true},
      {"CR LF pairs, 512 quoted", QStringLiteral("а\r\nб").repeated(85) + QStringLiteral("вг"), true},
      {"CR LF pairs, 513 quoted", QStringLiteral("а\r\nб").repeated(85) + QStringLiteral("вгд"), false},
      {"line feeds inside, 513 quoted", QStringLiteral("x\n").repeated(170) + QStringLiteral("xyz"), false},
      {"line feeds inside, 512 quoted", QStringLiteral("x\n").repeated(170) + QStringLiteral("xy"), true},
      {"512 letters with blanks around", QStringLiteral("   ") + QString(512, QLatin1Char('q')) + QStringLiteral(" \n"), true},
      {"mixed, 512 quoted", QStringLiteral("'); drop table obj; -- \"\\\n").repeated(16) + QString(32, QLatin1Char('z')), true},
      {"mixed, 513 quoted", QStringLiteral("'); drop table obj; -- \"\\\n").repeated(16) + QString(33, QLatin1Char('z')), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The table is cleared per case so that the count reflects this case alone.
    ASSERT_TRUE(db->conn().exec("delete from object_journal"));
    int id = -1;
    const TResult r = AddJournalEntry(db->conn(), entry(c.comment), kNow, &id);
    EXPECT_EQ(r.ok(), c.stored) << r.text().toStdString();
    EXPECT_EQ(db->scalar("select count(*) from object_journal"), c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_GT(id, 0);
      TIterator it = db->conn().select("select comment from object_journal where id = :id", {{"id", id}});
      ASSERT_TRUE(it.next());
      EXPECT_EQ(it.getString(0), c.comment.trimmed());  // stored exactly, quotes and breaks included
    } else {
      // The id started at -1, so reading 0 proves that the out-parameter is written on a refused
      // comment too.
      EXPECT_EQ(id, 0);
      EXPECT_EQ(r.error(), "Длина комментария не должна превышать 512 символов");
    }
  }
}

TEST_F(JournalEntryTest, RecordWithReminderAtThePickedMinute) {
  TJournalEntry e = entry("Позвонить хозяину");
  // ReminderFireTime drops the seconds: 10:15:42 becomes 10:15:00, as fire_date shows below.
  e.fireTime = ReminderFireTime(QDate(2026, 3, 4), QTime(10, 15, 42));
  int journalId = 0, reminderId = 0;
  ASSERT_TRUE(Succeeded(AddJournalEntry(db->conn(), e, kNow, &journalId, &reminderId)));
  ASSERT_GT(journalId, 0);
  ASSERT_GT(reminderId, 0);
  TIterator it = db->conn().select(
      "select j.object_id, j.record_type, j.user_id, j.arc_id, j.store_date, r.journal_event_id, r.created_by, "
      "r.create_date, r.fire_date, r.cleared from object_journal j join reminders r on r.journal_event_id = j.id");
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getInt("object_id"), 5);
  EXPECT_EQ(it.getInt("record_type"), 2);
  EXPECT_EQ(it.getInt("user_id"), 7);
  // A record added by hand is tied to no archive event, so arc_id is 0.
  EXPECT_EQ(it.getInt("arc_id"), 0);
  EXPECT_EQ(it.getDateTime("store_date"), kNow);
  EXPECT_EQ(it.getInt("journal_event_id"), journalId);
  EXPECT_EQ(it.getInt("created_by"), 7);
  EXPECT_EQ(it.getDateTime("create_date"), kNow);
  EXPECT_EQ(it.getDateTime("fire_date"), QDateTime(QDate(2026, 3, 4), QTime(10, 15, 0)));
  EXPECT_EQ(it.getInt("cleared"), 0);
}

// A reminder that cannot be stored takes its record back with it: the operator sees the error
// and may add both again.
TEST_F(JournalEntryTest, RefusedReminderLeavesNoRecord) {
  // The condition matches entry()'s user 7, so only the reminder part of the entry is refused.
  TRefusedInserts refuse(db->conn(), "reminders", "new.created_by = 7");
  ASSERT_TRUE(refuse.ok());
  TJournalEntry e = entry("Проверить датчик");
  e.fireTime = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
  int journalId = -1;
  // reminderId is left out here, so that out-parameter is optional.
  EXPECT_TRUE(Failed(AddJournalEntry(db->conn(), e, kNow, &journalId)));
  EXPECT_EQ(journalId, 0);
  // Both tables being empty shows that the record was removed along with the refused reminder.
  EXPECT_EQ(db->scalar("select count(*) from object_journal"), 0);
  EXPECT_EQ(db->scalar("select count(*) from reminders"), 0);
}

TEST_F(JournalEntryTest, RefusedRecordIsAFailure) {
  TRefusedInserts refuse(db->conn(), "object_journal", "new.object_id = 5");
  ASSERT_TRUE(refuse.ok());
  int journalId = -1;
  EXPECT_TRUE(Failed(AddJournalEntry(db->conn(), entry("x"), kNow, &journalId)));
  EXPECT_EQ(journalId, 0);
}

TEST_F(JournalEntryTest, ClearingMarksWhoAndWhen) {
  // A second reminder is inserted so the test can prove that ClearReminder changes only the id it
  // is given.
  ASSERT_TRUE(db->conn().exec("insert into reminders (id, journal_event_id, created_by, fire_date) values "
                              "(31, 1, 7, '2026-03-04 10:15:00'), (32, 2, 7, '2026-03-04 10:15:00')"));
  // User 9 clears a reminder created by 7, so cleared_by records the clearer rather than the
  // creator.
  ASSERT_TRUE(Succeeded(ClearReminder(db->conn(), 31, 9)));
  EXPECT_EQ(db->scalar("select count(*) from reminders where id = 31 and cleared = 1 and cleared_by = 9 "
                       "and clear_date is not null"),
            1);
  EXPECT_EQ(db->scalar("select cleared from reminders where id = 32"), 0);
}

TEST(JournalEntryRules, AddAllowedOnlyWithATypeAndTheRequiredComment) {
  struct Case {
    int type;
    const char* comment;
    bool require;
    bool allowed;
  };
  // Type 0 is never allowed. An empty comment passes only when no comment is required, and a
  // required comment must not be blank after trimming: " \n\t " is refused, " ок " passes.
  const Case kCases[] = {
      {0, "Звонок", false, false},  // "Укажите произведенное действие..."
      {3, "", false, true},
      {3, "", true, false},
      {3, " \n\t ", true, false},
      {3, " ок ", true, true},
      {0, "", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.type << " '" << c.comment << "' " << c.require);
    EXPECT_EQ(JournalEntryAllowed(c.type, QString::fromUtf8(c.comment), c.require), c.allowed);
  }
}

}  // namespace
