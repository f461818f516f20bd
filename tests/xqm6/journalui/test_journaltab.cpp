/*
 * Exercises the journal tab of an object card against a test database. It covers the entry
 * controls that enable one another, the list that merges journal records with archived events of
 * the selected day, and adding records with or without a reminder. It also covers the
 * 512-character comment limit and answering a reminder from a read-only card. Every test builds
 * its tab through tab(), which loads object 5 and shows the journal for kNow's day. The context's
 * clock and message hook are replaced, so stored times and warning texts are predictable, and
 * SetUp rebuilds users, record types, messages, archive events and one journal record before each
 * test.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QTreeWidget>

#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "tests/xqm6/journalui/viewcheck.h"
#include "xqm6/journal/remindersreader.h"
#include "xqm6/journalui/journaltab.h"

namespace {

TestDatabase* db = nullptr;
// A fixed clock: every stored date and the calendar's today come from this value, so the checks
// can compare against it exactly.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 14, 30));

class JournalTabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6journaltab"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    for (const char* t : {"object_journal", "reminders", "arc", "pr", "web_users"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    // Only the two message ids that the archive rows use are replaced; the rest of the mes table
    // is left as it is.
    ASSERT_TRUE(c.exec("delete from mes where id in (1301, 3021)"));
    ASSERT_TRUE(c.exec("insert into web_users (id, username) values (7, 'Петров'), (8, 'Сидоренко-Ковальчук')"));
    // Three record types; with its leading prompt entry the drop-down therefore holds four items.
    ASSERT_TRUE(c.exec("insert into pr (id, pr, id_pic) values (1, 'Звонок владельцу', 1), (2, 'Выезд группы', 2), "
                       "(3, 'Ремонт оборудования', 3)"));
    // i1 and i2 give the colours each message's row is drawn in; the merged-list test expects
    // message 1301's row red with white text.
    ASSERT_TRUE(c.exec("insert into mes (id, mes, i1, i2) values (1301, 'Пожарная тревога', 255, 16777215), "
                       "(3021, 'Постановка на охрану', 16777215, 0)"));
    // Two archive events for object 5 on the fixture's day; together with the journal record they
    // make the three rows of the merged list.
    ASSERT_TRUE(c.exec("insert into arc (id_sgn, id_mes, id_obj, sdate, razdel, zona, comn) values "
                       "(100, 1301, 5, '2026-03-04 08:12:40', 1, 3, 'Датчик дыма, склад'),"
                       "(101, 3021, 5, '2026-03-04 07:55:02', 1, 0, 'Иванов')"));
    ASSERT_TRUE(c.exec("insert into object_journal (id, object_id, record_type, comment, user_id, arc_id, store_date) values "
                       "(40, 5, 2, 'Группа прибыла, ложное срабатывание', 8, 0, '2026-03-04 08:30:00')"));
    // The context uses the suite's connection and acts as user 7, which is why records added here
    // store user_id 7 and clear reminders with cleared_by 7.
    ctx.conn = &c;
    ctx.userId = 7;
    ctx.now = [] { return kNow; };
    // Message boxes are captured as text instead of being shown, so tests can assert on warnings
    // and a run never stops on a dialog.
    ctx.message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
    messages.clear();
  }
  // A tab on the object of the fixture, on the fixture's day.
  std::unique_ptr<TJournalTab> tab(bool readOnly = false, bool requireComment = false) {
    // Each tab gets its own copy of the context, so the flags set here do not change the fixture's
    // ctx.
    TJournalContext c = ctx;
    c.readOnly = readOnly;
    c.requireComment = requireComment;
    auto t = std::make_unique<TJournalTab>(c);
    // The day is selected before load and showJournal, so the list first shows kNow's day.
    t->calendar()->setSelectedDate(kNow.date());
    EXPECT_TRUE(t->load(5));
    EXPECT_TRUE(t->showJournal());
    return t;
  }
  QStringList rowTexts(TJournalTab* t, int row) {
    QStringList out;
    QTreeWidgetItem* item = t->list()->topLevelItem(row);
    // Column 0 is skipped; the compared texts start at column 1, so index 0 of the result is the
    // date column.
    for (int c = 1; c < t->list()->columnCount(); ++c) out << item->text(c);
    return out;
  }
  TJournalContext ctx;
  QStringList messages;
};

TEST_F(JournalTabTest, ButtonAndReminderFollowTheTypeAndTheComment) {
  struct Case {
    bool require;
    int type;  // index in the drop-down; 0 = "Укажите произведенное действие..."
    const char* comment;
    bool tick;
    bool add, remind, pickers;
  };
  // The add button needs a real type, and also a comment when requireComment is set, where
  // whitespace alone does not count. The reminder box is enabled exactly when the button is. The
  // date and time pickers are enabled only when the box is enabled and ticked as well.
  const Case kCases[] = {
      {false, 0, "", false, false, false, false},
      {false, 0, "Звонок", true, false, false, false},
      {false, 2, "", false, true, true, false},
      {false, 2, "", true, true, true, true},
      {true, 2, "  \n ", true, false, false, false},
      {true, 2, "Позвонил", true, true, true, true},
      {true, 0, "Позвонил", true, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.require << " " << c.type << " '" << c.comment << "' " << c.tick);
    auto t = tab(false, c.require);
    t->recordType()->setCurrentIndex(c.type);
    t->comment()->setPlainText(QString::fromUtf8(c.comment));
    t->reminderBox()->setChecked(c.tick);
    EXPECT_EQ(t->addButton()->isEnabled(), c.add);
    EXPECT_EQ(t->reminderBox()->isEnabled(), c.remind);
    EXPECT_EQ(t->reminderDate()->isEnabled(), c.pickers);
    EXPECT_EQ(t->reminderTime()->isEnabled(), c.pickers);
  }
}

TEST_F(JournalTabTest, ChoosingTheFirstEntryAgainDisablesTheButtonAndTheReminder) {
  auto t = tab();
  // Index 0 is a prompt, not a record type, and choosing it again must undo everything that
  // choosing a real type enabled.
  ASSERT_EQ(t->recordType()->itemText(0), "Укажите произведенное действие...");
  ASSERT_EQ(t->recordType()->count(), 4);
  t->recordType()->setCurrentIndex(1);
  t->reminderBox()->setChecked(true);
  ASSERT_TRUE(t->addButton()->isEnabled());
  ASSERT_TRUE(t->reminderDate()->isEnabled());
  t->recordType()->setCurrentIndex(0);
  EXPECT_FALSE(t->addButton()->isEnabled());
  EXPECT_FALSE(t->reminderBox()->isEnabled());
  EXPECT_FALSE(t->reminderDate()->isEnabled());
  EXPECT_FALSE(t->reminderTime()->isEnabled());
  // addRecord refuses, and the journal still holds only the fixture's record.
  EXPECT_FALSE(t->addRecord());
  EXPECT_EQ(db->scalar("select count(*) from object_journal"), 1);
}

TEST_F(JournalTabTest, MergedAndJournalOnly) {
  auto t = tab();
  ASSERT_TRUE(t->withEvents()->isChecked());  // chosen at start
  ASSERT_EQ(t->list()->topLevelItemCount(), 3);
  // Rows run newest first: the 08:30 record, then the 08:12 alarm, then the 07:55 arming. A
  // journal row fills type, comment and user and leaves the reminder column empty. An event row
  // puts the message with its partition, zone and archive comment in the type column.
  EXPECT_EQ(rowTexts(t.get(), 0), (QStringList{"04.03.2026 08:30:00", "Выезд группы", "Группа прибыла, ложное срабатывание",
                                              "", "Сидоренко-Ковальчук"}));
  EXPECT_EQ(rowTexts(t.get(), 1), (QStringList{"04.03.2026 08:12:40",
                                              "Пожарная тревога (раздел: 1, зона: 3) Датчик дыма, склад", "", "", ""}));
  // The alarm in its message's colours, white on red; the arming event (white back, black text) too.
  QTreeWidgetItem* alarm = t->list()->topLevelItem(1);
  EXPECT_EQ(alarm->background(2).color(), QColor(255, 0, 0));
  EXPECT_EQ(alarm->foreground(2).color(), QColor(255, 255, 255));
  // A journal row's cell has no brush at all, not a white one.
  EXPECT_EQ(t->list()->topLevelItem(0)->background(2).style(), Qt::NoBrush);

  // Clicking a radio button rebuilds the list; journal-only keeps just the record.
  t->journalOnly()->click();
  ASSERT_EQ(t->list()->topLevelItemCount(), 1);
  EXPECT_EQ(t->list()->topLevelItem(0)->text(2), "Выезд группы");
  t->withEvents()->click();
  EXPECT_EQ(t->list()->topLevelItemCount(), 3);
  // Another day holds nothing.
  t->calendar()->setSelectedDate(QDate(2026, 3, 5));
  // The list reloads on the calendar's clicked signal, which is emitted here as a user's click
  // would emit it.
  emit t->calendar()->clicked(QDate(2026, 3, 5));
  EXPECT_EQ(t->list()->topLevelItemCount(), 0);
}

// The comment is stored as typed (quotes, backslashes, line breaks) and the reminder at the
// picked minute; the reader is woken to show it at once.
TEST_F(JournalTabTest, AddsARecordWithAReminder) {
  // The reader's first read is awaited before anything is added, so any later read counted below
  // comes after the new reminder.
  TRemindersReader reader(db->params(), nullptr, nullptr, 600000);
  QSignalSpy read(&reader, &TRemindersReader::read);
  reader.start();
  ASSERT_TRUE(read.wait(5000));

  auto t = tab();
  // Another day is selected so the test can check that adding a record brings the calendar back to
  // today.
  t->calendar()->setSelectedDate(QDate(2026, 3, 1));
  // The comment mixes double quotes, an apostrophe, a backslash and a CRLF break so that storing
  // it as typed is put to the test.
  const QString comment = QStringLiteral("Хозяин просил \"перезвонить\" в 10:15;\r\nключ у соседа O'Нила \\ кв. 3");
  t->recordType()->setCurrentIndex(1);
  t->comment()->setPlainText(comment);
  t->reminderBox()->setChecked(true);
  t->reminderDate()->setDate(QDate(2026, 3, 4));
  t->reminderTime()->setTime(QTime(10, 15));
  QSignalSpy added(t.get(), &TJournalTab::recordAdded);
  t->addButton()->click();
  // On failure the captured warnings are printed to show why the add was refused.
  ASSERT_EQ(added.count(), 1) << messages.join('\n').toStdString();
  EXPECT_TRUE(messages.isEmpty());

  TIterator it = db->conn().select("select j.comment, j.record_type, j.user_id, j.store_date, r.fire_date "
                                   "from object_journal j join reminders r on r.journal_event_id = j.id");
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(0), QString(comment).replace("\r\n", "\n"));  // the memo keeps line breaks as LF
  EXPECT_EQ(it.getInt(1), 1);
  EXPECT_EQ(it.getInt(2), 7);
  // The store date is the context's clock, not the day selected in the calendar.
  EXPECT_EQ(it.getDateTime(3), kNow);
  EXPECT_EQ(it.getDateTime(4), QDateTime(QDate(2026, 3, 4), QTime(10, 15)));

  // The calendar back on today, the entry reset, the new record on top.
  EXPECT_EQ(t->calendar()->selectedDate(), kNow.date());
  EXPECT_EQ(t->recordType()->currentIndex(), 0);
  EXPECT_TRUE(t->comment()->toPlainText().isEmpty());
  EXPECT_FALSE(t->reminderBox()->isChecked());
  EXPECT_FALSE(t->reminderBox()->isEnabled());
  EXPECT_FALSE(t->addButton()->isEnabled());
  // The merged list grows to four rows with the new record first; its reminder column shows the
  // fire time to the minute.
  ASSERT_EQ(t->list()->topLevelItemCount(), 4);
  EXPECT_EQ(t->list()->topLevelItem(0)->text(2), "Звонок владельцу");
  EXPECT_EQ(t->list()->topLevelItem(0)->text(4), "04.03.2026 10:15");

  // The woken read may already have arrived; otherwise it is awaited, and the list it hands over
  // holds the one new reminder.
  ASSERT_TRUE(read.count() >= 2 || read.wait(3000));
  EXPECT_EQ(read.last().at(0).value<TReminderList>().size(), 1);
  reader.stopAndWait();
}

TEST_F(JournalTabTest, CommentsOf512And513QuotedCharacters) {
  struct Case {
    QString comment;
    bool stored;
  };
  // Each Cyrillic letter counts once, while double quotes, single quotes and line feeds count
  // twice. So 512 letters, 128 quote pairs (256 characters) and 128 "a\nb" groups (384 characters)
  // each come to exactly 512. One more character of any kind goes over the limit.
  const Case kCases[] = {
      {QString(512, QChar(0x44F)), true},
      {QString(513, QChar(0x44F)), false},
      {QStringLiteral("\"'").repeated(128), true},
      {QStringLiteral("\"'").repeated(128) + QStringLiteral("x"), false},
      {QStringLiteral("a\nb").repeated(128), true},  // LF counts twice: 4 x 128
      {QStringLiteral("a\nb").repeated(128) + QStringLiteral("\\"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.comment.left(8).toStdString());
    // Each case starts from an empty journal so that the count reflects this case alone.
    ASSERT_TRUE(db->conn().exec("delete from object_journal"));
    messages.clear();
    auto t = tab();
    // A real type with no comment requirement enables adding, so only the comment's length decides
    // the outcome.
    t->recordType()->setCurrentIndex(3);
    t->comment()->setPlainText(c.comment);
    EXPECT_EQ(t->addRecord(), c.stored);
    EXPECT_EQ(db->scalar("select count(*) from object_journal"), c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_TRUE(messages.isEmpty());
      TIterator it = db->conn().select("select comment from object_journal");
      ASSERT_TRUE(it.next());
      // The stored comment reads back exactly as typed, quotes and line breaks included.
      EXPECT_EQ(it.getString(0), c.comment);
    } else {
      EXPECT_EQ(messages, QStringList{"Длина комментария не должна превышать 512 символов"});
      // A refused comment stays in the editor.
      EXPECT_EQ(t->comment()->toPlainText(), c.comment);  // kept for the operator to shorten
    }
  }
}

// A read-only card adds records only when opened for a reminder; the record clears that reminder
// and no other.
TEST_F(JournalTabTest, ReadOnlyCardAnswersItsReminder) {
  // Two reminders on the same journal record and minute; only the one being answered may be
  // cleared.
  ASSERT_TRUE(db->conn().exec("insert into reminders (id, journal_event_id, created_by, fire_date) values "
                              "(11, 40, 8, '2026-03-04 10:15:00'), (12, 40, 8, '2026-03-04 10:15:00')"));
  auto t = tab(true);
  // The tab must be shown for isVisible to report the group's own state.
  t->show();
  // In a read-only card the new-record group starts hidden, and answerReminder shows it.
  EXPECT_FALSE(t->newRecordGroup()->isVisible());
  t->answerReminder(11);
  EXPECT_TRUE(t->newRecordGroup()->isVisible());
  t->recordType()->setCurrentIndex(1);
  t->comment()->setPlainText("Дозвонился");
  ASSERT_TRUE(t->addRecord()) << messages.join('\n').toStdString();
  // After the add the answered reminder is forgotten, and only reminder 11 is marked cleared, by
  // the acting user 7.
  EXPECT_EQ(t->answeredReminder(), 0);
  EXPECT_EQ(db->scalar("select count(*) from reminders where id = 11 and cleared = 1 and cleared_by = 7"), 1);
  EXPECT_EQ(db->scalar("select cleared from reminders where id = 12"), 0);
  // A second record clears nothing more.
  t->recordType()->setCurrentIndex(1);
  ASSERT_TRUE(t->addRecord());
  // A second add clears nothing, so reminder 12 stays the only uncleared one.
  EXPECT_EQ(db->scalar("select count(*) from reminders where cleared = 0"), 1);
}

TEST_F(JournalTabTest, LooksRightAtTheCardsSize) {
  ASSERT_TRUE(db->conn().exec("insert into reminders (journal_event_id, created_by, fire_date) values "
                              "(40, 8, '2026-03-05 09:30:00')"));
  auto t = tab();
  t->recordType()->setCurrentIndex(2);
  t->comment()->setPlainText("Проверить шлейф 3 после ремонта");
  t->reminderBox()->setChecked(true);
  // The card window is 1100 x 760; its tab page is a little smaller.
  t->resize(1080, 640);
  // The names given are the object names of the tab's widgets; CheckCaptions then flags cut column
  // captions and Latin words in visible captions.
  CheckRendered(t.get(), "journaltab.png",
                {"lvJournal", "calDate", "rbJournalOnly", "rbJournalAndEvents", "gbNewRecord", "cbRecordType",
                 "teJournalComment", "cbReminder", "dtDate", "dtTime", "btnAddRecord"});
  CheckCaptions(t.get());
}

}  // namespace
