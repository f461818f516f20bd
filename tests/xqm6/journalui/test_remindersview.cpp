/*
 * Tests the reminders tab of the main window and its helpers. Each blink() call of TRemindersView,
 * driven here by hand with a replaced clock, finds the due rows, toggles their white-on-red
 * highlight and the tab's painted state, and keeps the sound looping while any row is due.
 * TReminderSound counts how often its loop starts, both inside the view and around a real
 * QSoundEffect. ShowReminderResetHint shows its dialog until the operator ticks the box, which is
 * then remembered in QSettings.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "tests/support/rendercheck.h"
#include "tests/xqm6/journalui/viewcheck.h"
#include "xqm6/journalui/reminderresetdialog.h"
#include "xqm6/journalui/remindersound.h"
#include "xqm6/journalui/remindersview.h"

namespace {

// Parses the fixed yyyy-MM-dd HH:mm:ss format that every time in these tests uses.
QDateTime at(const char* text) {
  return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Builds a complete reminder: the journal id is 100 plus the id, the object name follows the
// object number, and every reminder is created at 08:00 by the same user.
TReminder reminder(int id, int object, const char* fire, const char* comment = "Перезвонить") {
  TReminder r;
  r.id = id;
  r.journalId = 100 + id;
  r.objectId = object;
  r.objectName = QStringLiteral("Объект %1").arg(object);
  r.fireDate = at(fire);
  r.createDate = at("2026-03-04 08:00:00");
  r.recordStr = QStringLiteral("Звонок владельцу");
  r.iconId = 1;
  r.comment = QString::fromUtf8(comment);
  r.username = QStringLiteral("Петров");
  return r;
}

class RemindersViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A first tab sits before the reminders page, so the view's tab is at index 1, where the icon
    // checks look.
    pages.addTab(new QWidget, QStringLiteral("Все события"));
    page = new QWidget;
    pages.addTab(page, QStringLiteral("Напоминания"));
    // The view gets the sound, the tab widget and its page, and its clock is replaced by the
    // fixture's now so that each step sets the time.
    view = new TRemindersView(&sound, &pages, page, page);
    view->now = [this] { return now; };
  }
  // Rows lit white on red, by index.
  QList<int> lit() const {
    QList<int> out;
    for (int i = 0; i < view->list()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = view->list()->topLevelItem(i);
      // Every row must be either white on red or black on white; any other pair fails the test.
      const bool red = item->background(0).color() == QColor(Qt::red) && item->foreground(0).color() == QColor(Qt::white);
      const bool plain = item->background(0).color() == QColor(Qt::white) && item->foreground(0).color() == QColor(Qt::black);
      EXPECT_TRUE(red || plain) << i;
      if (red) out << i;
    }
    return out;
  }
  QTabWidget pages;
  QWidget* page = nullptr;
  TReminderSound sound;
  TRemindersView* view = nullptr;
  // One second before 10:15, the fire time of two reminders in the tests.
  QDateTime now = at("2026-03-04 10:14:59");
};

// Due reminders blink with every tick of RemindersBlink; one set for 10:15 becomes due at
// 10:15:00, and every earlier one blinks with it.
TEST_F(RemindersViewTest, DueRowsBlinkFromTheirMinuteOn) {
  view->setReminders({reminder(1, 5, "2026-03-04 09:00:00"), reminder(2, 6, "2026-03-04 10:15:00"),
                      reminder(3, 7, "2026-03-04 10:15:00"), reminder(4, 8, "2026-03-04 14:00:00")});
  struct Step {
    const char* now;
    int lastDue;
    bool blinkOn;
    QList<int> lit;
    bool tab;
  };
  // The blink phase alternates from step to step: one blink lights the due rows, the next leaves
  // all rows plain. At 10:15:00 rows 1 and 2 join row 0, and at 14:00:00 row 3 joins as well.
  const Step kSteps[] = {
      {"2026-03-04 10:14:59", 0, true, {0}, true},
      {"2026-03-04 10:14:59", 0, false, {}, false},
      {"2026-03-04 10:15:00", 2, true, {0, 1, 2}, true},
      {"2026-03-04 10:15:01", 2, false, {}, false},
      {"2026-03-04 14:00:00", 3, true, {0, 1, 2, 3}, true},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.now);
    now = at(s.now);
    view->blink();
    EXPECT_EQ(view->lastDue(), s.lastDue);
    EXPECT_EQ(view->blinkOn(), s.blinkOn);
    EXPECT_EQ(lit(), s.lit);
    EXPECT_EQ(view->tabPainted(), s.tab);
    // The tab keeps its icon in both phases, unlike its painted state.
    EXPECT_FALSE(pages.tabIcon(1).isNull());  // the tab strip's picture while any is due
    EXPECT_TRUE(sound.isLooping());
  }
  EXPECT_EQ(sound.starts(), 1);  // started once, looping since
}

TEST_F(RemindersViewTest, NothingDueNothingBlinksOrSounds) {
  view->setReminders({reminder(1, 5, "2026-03-04 11:00:00")});
  for (int i = 0; i < 3; ++i) {
    view->blink();
    EXPECT_EQ(view->lastDue(), -1);
    EXPECT_TRUE(lit().isEmpty());
    EXPECT_FALSE(view->tabPainted());
  }
  EXPECT_TRUE(pages.tabIcon(1).isNull());
  EXPECT_FALSE(sound.isLooping());
  EXPECT_EQ(sound.starts(), 0);
}

// Two due at once: both blink; journaling one (the next read no longer has it) leaves the other
// blinking and sounding; journaling the last one silences the console.
TEST_F(RemindersViewTest, TwoDueOneAnsweredTheOtherStillBlinks) {
  // Both reminders are five minutes overdue, so the first blink lights both rows.
  now = at("2026-03-04 10:20:00");
  view->setReminders({reminder(1, 5, "2026-03-04 10:15:00"), reminder(2, 6, "2026-03-04 10:15:00")});
  view->blink();
  EXPECT_EQ(lit(), (QList<int>{0, 1}));
  EXPECT_TRUE(sound.isLooping());

  view->list()->setCurrentItem(view->list()->topLevelItem(0));
  QSignalSpy open(view, &TRemindersView::openRequested);
  // A double click asks to open the reminder, passing object id 5 and reminder id 1, and silences
  // the sound.
  emit view->list()->itemDoubleClicked(view->list()->topLevelItem(0), 0);
  ASSERT_EQ(open.count(), 1);
  EXPECT_EQ(open.at(0).at(0).toInt(), 5);
  EXPECT_EQ(open.at(0).at(1).toInt(), 1);
  EXPECT_FALSE(sound.isLooping());  // opening a reminder stops the sound
  view->blink();
  view->blink();
  EXPECT_FALSE(sound.isLooping());  // ... and blinking alone does not start it again

  // A new list that still holds a due reminder starts the sound again without waiting for a blink.
  view->setReminders({reminder(2, 6, "2026-03-04 10:15:00")});
  EXPECT_TRUE(sound.isLooping());
  view->blink();
  view->blink();
  EXPECT_EQ(lit(), QList<int>{0});
  // The remaining reminder, for object 6, is now row 0.
  EXPECT_EQ(view->list()->topLevelItem(0)->text(3), "6");

  // An empty list leaves nothing due; one blink then stops the sound and clears the tab's icon and
  // paint.
  view->setReminders({});
  view->blink();
  EXPECT_FALSE(sound.isLooping());
  EXPECT_FALSE(view->tabPainted());
  EXPECT_TRUE(pages.tabIcon(1).isNull());
}

TEST_F(RemindersViewTest, RowsShowTheReminder) {
  // The comment's quotes and line break must show unchanged in the row.
  view->setReminders({reminder(9, 1234, "2026-03-04 10:15:00", "Ключ у \"соседа\"\nкв. 5")});
  QTreeWidgetItem* item = view->list()->topLevelItem(0);
  QStringList texts;
  for (int c = 0; c < view->list()->columnCount(); ++c) texts << item->text(c);
  EXPECT_EQ(texts, (QStringList{"04.03.2026 10:15:00", "04.03.2026 08:00:00", "Звонок владельцу", "1234", "Объект 1234",
                                "Ключ у \"соседа\"\nкв. 5", "Петров"}));
  // The record type column carries an icon.
  EXPECT_FALSE(item->icon(2).isNull());
}

// The loop with a real player: no audio device or no file here, so only the loop's state shows.
TEST(ReminderSound, StartsOnceStopsOnRequest) {
  // The source file does not exist, so nothing plays and only the loop's own state can be checked.
  QSoundEffect player;
  player.setSource(QUrl::fromLocalFile(QStringLiteral("/nonexistent/reminder.wav")));
  TReminderSound s(&player);
  s.start();
  // A second start while already looping does not count as a new start.
  s.start();
  EXPECT_TRUE(s.isLooping());
  EXPECT_EQ(s.starts(), 1);
  s.stop();
  EXPECT_FALSE(s.isLooping());
  EXPECT_FALSE(player.isPlaying());
  // After a stop, the next start counts again.
  s.start();
  EXPECT_EQ(s.starts(), 2);
}

TEST(ReminderResetHint, ShownUntilTheOperatorSaysNoMore) {
  const QString org = QCoreApplication::organizationName();
  // A per-process organisation name gives QSettings a store of its own, so the test neither reads
  // nor leaves the operator's settings; the previous name is restored at the end.
  QCoreApplication::setOrganizationName(QStringLiteral("gx-test-reminderhint-%1").arg(QCoreApplication::applicationPid()));
  const QString group = QStringLiteral("SOFTWARE/ZUND-XQM/settings");
  int shown = 0;
  // answer(tick) returns a callback that counts the showing, checks the dialog's title and
  // stay-on-top flag, and sets its don't-show-again box.
  auto answer = [&](bool tick) {
    return [&shown, tick](TReminderResetDialog* d) {
      ++shown;
      EXPECT_EQ(d->windowTitle(), "Сброс напоминания");
      EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
      d->dontShowAgain()->setChecked(tick);
    };
  };
  EXPECT_TRUE(ShowReminderResetHint(nullptr, group, answer(false)));
  EXPECT_TRUE(ShowReminderResetHint(nullptr, group, answer(true)));
  // Once the box has been ticked the hint is not shown again and the call returns false, so the
  // callback ran only twice.
  EXPECT_FALSE(ShowReminderResetHint(nullptr, group, answer(false)));
  EXPECT_EQ(shown, 2);
  {
    QSettings s;
    EXPECT_TRUE(s.value(group + "/hide_reminder_reset_hint").toBool());
    // The stored flag is removed so that a later run starts with the hint shown again.
    s.clear();
  }
  QCoreApplication::setOrganizationName(org);
}

TEST_F(RemindersViewTest, LooksRightInTheMainWindow) {
  now = at("2026-03-04 10:20:00");
  view->setReminders({reminder(1, 1234, "2026-03-04 10:15:00", "Уточнить у владельца, сдан ли объект под охрану"),
                      reminder(2, 15, "2026-03-04 17:30:00", "Проверить связь после замены SIM-карты"),
                      reminder(3, 20871, "2026-03-05 09:00:00", "Выезд техника")});
  view->blink();
  // The view goes into its page's layout with no margins so that it fills the tab.
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(view);
  pages.setCurrentIndex(1);
  // The main window at its least size, 600 x 430, is too small for any list; a common screen is not.
  pages.resize(1280, 720);
  CheckRendered(&pages, "reminders.png", {"lvReminders"});
  CheckCaptions(&pages);
  EXPECT_TRUE(view->tabPainted());
}

}  // namespace
