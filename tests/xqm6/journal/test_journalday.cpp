/*
 * Tests ReadJournalDay, which reads one object's journal records for one day into TJournalRow
 * lists, optionally merged with that day's archive events. SetUpTestSuite seeds a shared database
 * once with a user, two record kinds with icon ids, two messages with colours, archive events on
 * both sides of day boundaries and on two objects, journal records and reminders. Each test
 * compares the rows' display texts from JournalRowTexts, and whether each row's font and
 * background differ, against expected values. Rows come newest first, and a connection that is not
 * open must give a failure.
 */
#include <gtest/gtest.h>

#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/journal/journalday.h"

namespace {

TestDatabase* db = nullptr;
const QDate kDay(2026, 3, 4);

class JournalDayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase("xqm6journalday");
    // If the database did not open, seeding is skipped and SetUp then fails each test with the
    // error.
    if (!db->ok()) return;
    TDBConnection& c = db->conn();
    // Tables are emptied first so that earlier contents cannot add rows; mes loses only ids 1301
    // and 1302.
    for (const char* t : {"object_journal", "reminders", "arc", "pr", "web_users"})
      c.exec(QStringLiteral("delete from ") + QLatin1String(t));
    c.exec("delete from mes where id in (1301, 1302)");
    c.exec("insert into web_users (id, username) values (7, 'Петров')");
    c.exec("insert into pr (id, pr, id_pic) values (2, 'Звонок', 3), (4, 'Выезд', 5)");
    // Alarm: white text on red; a test event in equal colours draws normally.
    c.exec("insert into mes (id, mes, i1, i2) values (1301, 'Тревога', 255, 16777215), (1302, 'Проверка', 0, 0)");
    // The dates straddle 4 March: 23:59:59 on the 4th belongs to it, while 00:00:00 on the 5th and
    // 23:59:59 on the 3rd do not. The rows on object 6, one of them with event id 0, test the
    // object filter and the colour lookup.
    c.exec("insert into arc (id_sgn, id_mes, id_obj, sdate, razdel, zona, comn) values "
           "(100, 1301, 5, '2026-03-04 10:00:00', 2, 5, 'Коридор'),"
           "(101, 1302, 5, '2026-03-04 23:59:59', 1, 0, ''),"
           "(102, 1301, 5, '2026-03-05 00:00:00', 1, 1, 'завтра'),"
           "(103, 1301, 5, '2026-03-03 23:59:59', 1, 1, 'вчера'),"
           "(104, 1301, 6, '2026-03-04 12:00:00', 1, 1, 'чужой'),"
           "(0, 1301, 6, '2026-03-04 12:00:00', 1, 1, 'без события')");
    // Record 41 is on the 3rd and record 42 is on object 6, so object 5 on the 4th has only record
    // 40 in the journal.
    c.exec("insert into object_journal (id, object_id, record_type, comment, user_id, arc_id, store_date) values "
           "(40, 5, 2, 'Звонок хозяину', 7, 0, '2026-03-04 09:00:00'),"
           "(41, 5, 4, 'Вчерашний выезд', 7, 0, '2026-03-03 18:00:00'),"
           "(42, 6, 4, 'Другой объект', 7, 0, '2026-03-04 11:00:00')");
    // 41 is a record of another day; inside the merged view the first event row takes its id.
    c.exec("insert into reminders (journal_event_id, created_by, fire_date) values "
           "(40, 7, '2026-03-04 18:30:00'), (41, 7, '2026-03-06 08:00:00')");
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }
};

struct Expected {
  QStringList texts;  // Дата, Записи и события, Комментарий, Напоминание, Сотрудник
  bool coloured;
};

void check(const QList<TJournalRow>& rows, const QList<Expected>& expected) {
  ASSERT_EQ(rows.size(), expected.size());
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(JournalRowTexts(rows[i]), expected[i].texts);
    // A row counts as coloured when font and background differ, so message 1302 with 0 and 0 reads
    // as normal.
    EXPECT_EQ(rows[i].font != rows[i].back, expected[i].coloured);
  }
}

TEST_F(JournalDayTest, MergedWithTheDaysEventsNewestFirst) {
  QList<TJournalRow> rows;
  ASSERT_TRUE(Succeeded(ReadJournalDay(db->conn(), 5, kDay, true, &rows)));
  // An event text is the message, then section and zone, a space, then the comment, so an empty
  // comment leaves a trailing space.
  check(rows, {
                  {{"04.03.2026 23:59:59", "Проверка (раздел: 1, зона: 0) ", "", "", ""}, false},
                  {{"04.03.2026 10:00:00", "Тревога (раздел: 2, зона: 5) Коридор", "", "", ""}, true},
                  {{"04.03.2026 09:00:00", "Звонок", "Звонок хозяину", "04.03.2026 18:30", "Петров"}, false},
              });
  // The alarm keeps its message's colours: white (font) on red (back).
  EXPECT_EQ(rows[1].font, 16777215);
  EXPECT_EQ(rows[1].back, 255);
  // Event rows carry record type 0 and their archive id, while journal rows carry their kind's
  // icon: kind 2 gives icon 3.
  EXPECT_EQ(rows[1].recordType, 0);
  EXPECT_EQ(rows[1].arcId, 100);
  EXPECT_EQ(rows[2].iconId, 3);
}

TEST_F(JournalDayTest, JournalOnly) {
  QList<TJournalRow> rows;
  ASSERT_TRUE(Succeeded(ReadJournalDay(db->conn(), 5, kDay, false, &rows)));
  check(rows, {{{"04.03.2026 09:00:00", "Звонок", "Звонок хозяину", "04.03.2026 18:30", "Петров"}, false}});
}

TEST_F(JournalDayTest, OtherDaysAndObjects) {
  struct Case {
    int object;
    QDate day;
    bool events;
    int rows;
  };
  // Object 6 on the 4th gives events 104 and 0 plus record 42. Object 7 has nothing, and an empty
  // list still counts as success.
  const Case kCases[] = {
      {5, QDate(2026, 3, 3), false, 1},  // the record of 18:00
      {5, QDate(2026, 3, 3), true, 2},   // and the event of 23:59:59
      {5, QDate(2026, 3, 5), true, 1},   // the event of 00:00:00 belongs to the next day
      {6, kDay, true, 3},
      {7, kDay, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.object << " " << c.day.toString().toStdString() << " " << c.events);
    QList<TJournalRow> rows;
    ASSERT_TRUE(Succeeded(ReadJournalDay(db->conn(), c.object, c.day, c.events, &rows)));
    EXPECT_EQ(rows.size(), c.rows);
  }
}

// A record not tied to an event must not take the colours of an archive row without an event id.
TEST_F(JournalDayTest, RecordWithoutEventKeepsNormalColours) {
  QList<TJournalRow> rows;
  ASSERT_TRUE(Succeeded(ReadJournalDay(db->conn(), 6, kDay, true, &rows)));
  // Both 12:00 events come before record 42 at 11:00, and the event stored with id 0 is expected
  // uncoloured although its message 1301 is coloured.
  check(rows, {
                  {{"04.03.2026 12:00:00", "Тревога (раздел: 1, зона: 1) чужой", "", "", ""}, true},
                  {{"04.03.2026 12:00:00", "Тревога (раздел: 1, зона: 1) без события", "", "", ""}, false},
                  {{"04.03.2026 11:00:00", "Выезд", "Другой объект", "", "Петров"}, false},
              });
}

TEST_F(JournalDayTest, ADatabaseFailureIsReported) {
  // A default-constructed connection is used as one that is not open; both modes must fail and
  // leave the list empty.
  TDBConnection closed;
  QList<TJournalRow> rows;
  EXPECT_TRUE(Failed(ReadJournalDay(closed, 5, kDay, true, &rows)));
  EXPECT_TRUE(Failed(ReadJournalDay(closed, 5, kDay, false, &rows)));
  EXPECT_TRUE(rows.isEmpty());
}

}  // namespace
