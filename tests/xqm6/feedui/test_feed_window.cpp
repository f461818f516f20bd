/*
 * Drives the operator's feed panel and its alarm window against a test database. storeEvent writes
 * an event the way the intake and the periodic thread do: the sgn row, its arc copy and, for
 * alarms, the alarms row plus the zone's alarm_id. pollTick then makes the panel read them. The
 * context built by context() routes every message, error and question into the fixture's lists, so
 * a test can check what the operator was told or asked and choose the answer. Each test gets fresh
 * grid definitions copied into its own temporary options directory, because the grids write their
 * layout back there.
 */
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTreeWidget>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/core/xqmconfig.h"
#include "xqm6/feedui/alarmsound.h"
#include "xqm6/feedui/feedpanel.h"
#include "xqm6/feedui/objcard.h"
#include "xqm6/widgets/celldelegate.h"
#include "xqm6/widgets/columnfit.h"
#include "xqm6/widgets/defgrid.h"

namespace {

// Messages of three groups, all shown: an alarm (1), a restore (2) and an arming message (3).
constexpr int kAlarmMes = 91301, kRestoreMes = 91303, kArmMes = 94013;

// db is shared by the whole suite. options, messages, questions and answer are fresh for each test
// because gtest builds a new fixture per test.
class FeedWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("feedui")); }
  static void TearDownTestSuite() { delete db; }

  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    // These tables hold the events, alarms, zone states and journal a test creates, so they are
    // emptied every time. obj, mes and pr rows are inserted with ignore or upsert and stay between
    // tests.
    for (const char* t : {"alarms", "sgn", "arc", "zone", "web_users_on_objs", "object_journal"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    // The s21 value 'R-17' of object 701 is what appears in window titles as "# 701 # R-17 #
    // Склад". Objects 702 and 703 have an empty one.
    c.exec(QStringLiteral("insert ignore into obj(id,obj,id_obs,s21) values(701,'Склад',1,'R-17'),(702,'Офис',1,''),(703,'Гараж',1,'')"));
    // The alarm message's i1 and i2, 255 and 16777215, are the BkColor and FontColor a pending
    // alarm shows in AResetAlarmLosesItsAlarmColours. The upsert forces id_show back to 1 so all
    // three messages stay visible.
    ASSERT_TRUE(c.exec(QStringLiteral(
        "insert into mes(id,mes,id_mesgrp,id_show,ID_GEN,i1,i2) values(:a,'Тревога',1,1,1,255,16777215),"
        "(:r,'Восстановление',2,1,1,0,0),(:m,'Постановка',3,1,1,0,0) on duplicate key update id_show=1"),
                       {{"a", kAlarmMes}, {"r", kRestoreMes}, {"m", kArmMes}}));
    c.exec(QStringLiteral("insert ignore into pr(id,pr) values(1,'Выезд группы'),(2,'Звонок клиенту')"));
    // User 7 is given object 701 only, which is what the scoped users' object filter selects.
    c.exec(QStringLiteral("insert into web_users_on_objs(id_user,id_obj) values(7,701)"));
    // Object 9999's d1 is the time the server checks compare against. Setting it to now keeps a
    // check here from seeing silence, and the server-silence tests move it 300 s back.
    c.exec(QStringLiteral("update obj set d1=current_timestamp where id=9999"));
    // The grids write their column layout back on close: they get a copy of the definitions.
    ASSERT_TRUE(options.isValid());
    const QDir src(QStringLiteral(GX_INSTALL_DIR "/options"));
    // The copy goes into the test's own empty temporary directory, so no earlier test's
    // written-back layout leaks in.
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), options.filePath(f));
    messages.clear();
    questions.clear();
    // Questions are confirmed unless a test sets answer to false.
    answer = true;
  }

  // Builds a context for user over the shared connection. queryUser mirrors the user's id, admin
  // and events flags. A user who is neither admin nor allowed all objects gets a filter limiting
  // obj.id to the rows of web_users_on_objs. The alarm sound points at a file that does not exist.
  // Messages and errors land in the same list, so a check that messages is empty catches both.
  TFeedContext context(const TFeedUser& user) {
    TFeedContext ctx;
    ctx.conn = &db->conn();
    ctx.user = user;
    ctx.queryUser.id = user.id;
    ctx.queryUser.admin = user.admin;
    ctx.queryUser.events = user.events;
    if (!user.admin && !user.canSeeAllObj)
      ctx.queryUser.objectFilter =
          QStringLiteral(" (obj.id in (select id_obj from web_users_on_objs where id_user=%1)) ").arg(user.id);
    ctx.optionsDir = options.path();
    ctx.soundAlarm = QStringLiteral("/nonexistent/alarm.wav");
    ctx.message = [this](QMessageBox::Icon, const QString& text) { messages << text; };
    ctx.reportError = [this](const QString& text) { messages << text; };
    ctx.question = [this](const QString& text) {
      questions << text;
      return answer;
    };
    return ctx;
  }

  // The login "oper" is what the reset tests expect in xuser. Admin plus canSeeAllObj means no
  // object filter is applied.
  static TFeedUser operatorUser() {
    TFeedUser u;
    u.id = 1;
    u.login = QStringLiteral("oper");
    u.admin = true;
    u.canSeeAllObj = true;
    return u;
  }

  // An event as the intake stores it: the event row, its pending alarm and the zone's alarm;
  // the archive copy as the periodic thread makes it.
  qint64 storeEvent(int obj, int mes, int zona, int razdel, bool alarm = true) {
    TDBConnection& c = db->conn();
    EXPECT_TRUE(c.exec(QStringLiteral("insert into sgn(id_mes,id_obj,sdate,id_pr,zona,razdel,prim) "
                                      "values(:m,:o,now(),1,:z,:r,'Пожар')"),
                       {{"m", mes}, {"o", obj}, {"z", zona}, {"r", razdel}}));
    const qint64 id = c.lastInsertId();
    EXPECT_TRUE(c.exec(QStringLiteral("insert into arc(id_sgn,id_mes,id_obj,sdate,id_pr,zona,razdel,prim) "
                                      "select id,id_mes,id_obj,sdate,id_pr,zona,razdel,prim from sgn where id=:i"),
                       {{"i", id}}));
    if (alarm) {
      EXPECT_TRUE(c.exec(QStringLiteral("insert into alarms(sgn_id,object_id) values(:i,:o)"), {{"i", id}, {"o", obj}}));
      EXPECT_TRUE(c.exec(QStringLiteral("insert into zone(id_obj,n_razdel,n,alarm_id) values(:o,:r,:z,:i) "
                                        "on duplicate key update alarm_id=:i"),
                         {{"o", obj}, {"r", razdel}, {"z", zona}, {"i", id}}));
    }
    return id;
  }

  QString text(const QString& sql, const TSqlParams& p = {}) {
    TIterator it;
    if (!db->conn().open(sql, p, &it) || !it.next()) return QStringLiteral("<none>");
    return it.getString(0);
  }

  static TestDatabase* db;
  QTemporaryDir options;
  QStringList messages;
  QStringList questions;
  bool answer = true;
};
TestDatabase* FeedWindowTest::db = nullptr;

TEST_F(FeedWindowTest, NewAlarmShowsInTheFeedAndPopsUpTheAlarmWindow) {
  TFeedPanel panel(context(operatorUser()));
  // The first tick with nothing stored must create neither feed rows nor an alarm window.
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  EXPECT_EQ(panel.events()->rowCount(), 0);
  EXPECT_EQ(panel.alarmWindow(), nullptr);

  const qint64 id = storeEvent(701, kAlarmMes, 3, 1);
  storeEvent(701, kRestoreMes, 3, 1, false);
  panel.pollTick();
  // Errors are checked before the counts, so a failed query shows its text instead of only a wrong
  // row count.
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // The feed holds both events, but only the alarm was given an alarms row, so the alarm object
  // lists count one object.
  ASSERT_EQ(panel.events()->rowCount(), 2);
  EXPECT_EQ(panel.dayAlarms()->rowCount(), 1);
  ASSERT_EQ(panel.alarmObjects()->rowCount(), 1);
  EXPECT_EQ(panel.alarmObjects()->value(0, "id_obj").toInt(), 701);
  EXPECT_EQ(panel.alarmsPerDayText(), QStringLiteral("2"));
  EXPECT_EQ(panel.alarmObjectsText(), QStringLiteral("1"));

  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->soundActive());
  EXPECT_EQ(w->currentObject(), 701);
  // The title is built as "# id # s21 # obj" from object 701's row.
  EXPECT_EQ(w->findChild<QLabel*>("obj_name")->text(), QStringLiteral("# 701 # R-17 # Склад"));
  ASSERT_EQ(w->alarmList()->rowCount(), 1);
  EXPECT_EQ(w->alarmList()->value(w->selectedAlarmRow(), "id_sgn").toLongLong(), id);

  // Nothing new: the window is not popped up again.
  w->hide();
  // A tick with nothing new must leave the hidden window hidden.
  panel.pollTick();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(FeedWindowTest, ResetOfTheSelectedAlarmWritesEveryRow) {
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  const qint64 id = storeEvent(701, kAlarmMes, 3, 1);
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  // The surrounding spaces are trimmed, and the comment follows the event's prim after one space,
  // as the prim check below shows.
  w->findChild<QLineEdit*>("teAlarmJournalComment")->setText(QStringLiteral("  ложная, хозяин на месте  "));
  w->findChild<QPushButton*>("btnResetAlarm")->click();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

  const TSqlParams p{{"i", id}};
  // The same fields must be written in the event row and in its archive copy. sgn is keyed by id
  // and arc by id_sgn.
  for (const char* table : {"sgn", "arc"}) {
    SCOPED_TRACE(table);
    const QString where = QLatin1String(table) == QLatin1String("sgn") ? QStringLiteral(" where id=:i") : QStringLiteral(" where id_sgn=:i");
    EXPECT_EQ(text(QStringLiteral("select id_pr from ") + QLatin1String(table) + where, p), QStringLiteral("2"));
    EXPECT_EQ(text(QStringLiteral("select prim from ") + QLatin1String(table) + where, p), QStringLiteral("Пожар ложная, хозяин на месте"));
    EXPECT_EQ(text(QStringLiteral("select xuser from ") + QLatin1String(table) + where, p), QStringLiteral("oper"));
  }
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from alarms")), 0);
  // The zone's reset_id takes the reset event's id, and a closing event 999610 is written with the
  // same object, zone, razdel, action and user.
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=701 and n_razdel=1 and n=3")), id);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id_mes=999610 and id_obj=701 and id_pr=2 "
                                      "and zona=3 and razdel=1 and xuser='oper'")), 1);
  // The main window's alarm objects follow, and the sound stops with the last alarm object.
  EXPECT_EQ(panel.alarmObjectsText(), QStringLiteral("0"));
  EXPECT_EQ(panel.alarmObjects()->rowCount(), 0);
  EXPECT_FALSE(w->soundActive());

  // A second reset of the handled event (all events shown) is refused.
  w->setShowAllEvents(true);
  // With all events shown the handled event is still listed, so it can be selected again to try a
  // second reset.
  for (int r = 0; r < w->alarmList()->rowCount(); ++r)
    if (w->alarmList()->value(r, "id_sgn").toLongLong() == id) w->selectAlarmRow(r);
  w->resetSelected();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Выбранная тревога уже сброшена!")});
  // The refused reset must not write a second closing event.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id_mes=999610")), 1);
}

TEST_F(FeedWindowTest, ResetAllTakesEveryAlarmOfTheObjectAndKeepsANewerZoneReset) {
  const qint64 first = storeEvent(701, kAlarmMes, 3, 1);
  const qint64 second = storeEvent(701, kAlarmMes, 4, 1);
  const qint64 other = storeEvent(702, kAlarmMes, 1, 1);
  // Zone 3 was reset later by a newer event than the one pending here.
  db->conn().exec(QStringLiteral("update zone set reset_id=:n where id_obj=701 and n=3"), {{"n", second + 1000}});

  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  // Object 702's alarm was stored last, so the window opens on it; the test then switches to 701.
  ASSERT_EQ(w->currentObject(), 702);  // the newest alarm
  ASSERT_EQ(w->alarmObjects()->rowCount(), 2);
  for (int r = 0; r < w->alarmObjects()->rowCount(); ++r)
    if (w->alarmObjects()->value(r, "id_obj").toInt() == 701) w->selectAlarmObjectRow(r);
  w->switchToSelectedObject();
  ASSERT_EQ(w->currentObject(), 701);
  EXPECT_EQ(w->alarmList()->rowCount(), 2);

  w->findChild<QPushButton*>("btnResetAllAlarms")->click();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // The count in the question, 2, is the number of alarms pending for the current object.
  EXPECT_EQ(questions, QStringList{QStringLiteral("Сбросить все тревоги (2) объекта # 701 # R-17 # Склад?")});
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id in (:a,:b) and id_pr=2"), {{"a", first}, {"b", second}}), 2);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from arc where id_sgn in (:a,:b) and id_pr=2"), {{"a", first}, {"b", second}}), 2);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from alarms where object_id=701")), 0);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id_mes=999610 and id_obj=701")), 2);
  // Zone 3 keeps second + 1000, while zone 4 takes the id of its own pending alarm, second.
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=701 and n=3")), second + 1000);
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=701 and n=4")), second);
  // The other object's alarm is untouched and the window moved on to it.
  EXPECT_EQ(db->scalar(QStringLiteral("select id_pr from sgn where id=:i"), {{"i", other}}), 1);
  // After 701 has nothing pending, the window moves to the remaining alarm object.
  EXPECT_EQ(w->currentObject(), 702);
  EXPECT_EQ(w->alarmList()->rowCount(), 1);
}

// A new alarm must not move the operator off the object being handled: the action and comment
// typed for one object must never end up reset onto another.
TEST_F(FeedWindowTest, ANewAlarmWaitsWhileTheOperatorHandlesAnObject) {
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  const qint64 mine = storeEvent(701, kAlarmMes, 3, 1);
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->currentObject(), 701);
  auto* action = w->findChild<QComboBox*>("cbAlarmRecordType");
  auto* comment = w->findChild<QLineEdit*>("teAlarmJournalComment");
  auto* waiting = w->findChild<QLabel*>("lbWaiting");
  auto* result = w->findChild<QLabel*>("lbResetResult");
  ASSERT_TRUE(action && comment && waiting && result);
  ASSERT_GT(action->count(), 1);
  action->setCurrentIndex(1);
  const QString chosen = action->currentText();
  ASSERT_FALSE(chosen.isEmpty());
  comment->setText(QStringLiteral("хозяин на месте"));
  // isVisibleTo(w) checks the label relative to its window, so the answer does not depend on the
  // window being on screen.
  EXPECT_FALSE(waiting->isVisibleTo(w));

  const qint64 other = storeEvent(702, kAlarmMes, 1, 1);
  // The new alarm for 702 arrives while 701 is being worked on; the window must stay on 701 and
  // keep what was typed.
  panel.pollTick();
  EXPECT_EQ(w->currentObject(), 701);
  EXPECT_EQ(comment->text(), QStringLiteral("хозяин на месте"));
  EXPECT_EQ(action->currentText(), chosen);
  EXPECT_EQ(w->alarmObjects()->rowCount(), 2);
  EXPECT_EQ(w->waitingObjects(), 1);
  EXPECT_TRUE(waiting->isVisibleTo(w));
  EXPECT_TRUE(waiting->text().contains(QStringLiteral("Ожидают обработки: 1")));
  ASSERT_EQ(w->alarmList()->rowCount(), 1);
  EXPECT_EQ(w->alarmList()->value(w->selectedAlarmRow(), "id_sgn").toLongLong(), mine);

  struct Case {
    const char* name;
    bool answer;
    int resetOf701;
  };
  // Declining comes first, so the alarm is still pending when the confirmed case runs.
  const Case kCases[] = {{"declined: nothing is reset", false, 0}, {"confirmed", true, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    questions.clear();
    answer = c.answer;
    w->findChild<QPushButton*>("btnResetAllAlarms")->click();
    // Only 701's one alarm is counted, though 702 now also waits.
    EXPECT_EQ(questions, QStringList{QStringLiteral("Сбросить все тревоги (1) объекта # 701 # R-17 # Склад?")});
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id=:i and id_pr=2"), {{"i", mine}}), c.resetOf701);
    EXPECT_EQ(db->scalar(QStringLiteral("select id_pr from sgn where id=:i"), {{"i", other}}), 1);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // The chosen action is kept with the reset, in the event, its archive copy and the closing event.
  EXPECT_EQ(text(QStringLiteral("select prim from sgn where id=:i"), {{"i", mine}}),
            QStringLiteral("Пожар ") + chosen + QStringLiteral(": хозяин на месте"));
  EXPECT_EQ(text(QStringLiteral("select prim from arc where id_sgn=:i"), {{"i", mine}}),
            QStringLiteral("Пожар ") + chosen + QStringLiteral(": хозяин на месте"));
  EXPECT_EQ(text(QStringLiteral("select prim from sgn where id_mes=999610 and id_obj=701")),
            chosen + QStringLiteral(": хозяин на месте"));
  // The window says what it did, then moves on to the waiting object with a clean action and comment.
  EXPECT_EQ(result->text(), QStringLiteral("Сброшено тревог объекта # 701 # R-17 # Склад: 1"));
  // After the reset the window takes the waiting object 702 and clears the action to index 0 and
  // the comment to empty.
  EXPECT_EQ(w->currentObject(), 702);
  EXPECT_EQ(comment->text(), QString());
  EXPECT_EQ(action->currentIndex(), 0);
  EXPECT_FALSE(waiting->isVisibleTo(w));

  // A closed window takes the next alarm's object at once.
  w->hide();
  // While the window is hidden no handling is in progress, so the next poll moves it to the new
  // object at once.
  storeEvent(703, kAlarmMes, 1, 1);
  panel.pollTick();
  EXPECT_EQ(w->currentObject(), 703);
}

TEST_F(FeedWindowTest, ResettingOneAlarmSaysWhichOne) {
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  const qint64 id = storeEvent(701, kAlarmMes, 3, 2);
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  w->findChild<QPushButton*>("btnResetAlarm")->click();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(w->findChild<QLabel*>("lbResetResult")->text(),
            QStringLiteral("Сброшена тревога № %1 (раздел 2, зона 3) объекта # 701 # R-17 # Склад").arg(id));
}

// The main window's alarm objects: one row per object (its newest alarm), as the counter counts.
TEST_F(FeedWindowTest, AlarmObjectsListEachObjectOnce) {
  // Object 701 gets three alarms in zones 1 to 3, and object 702 the first two.
  qint64 newest701 = 0, newest702 = 0;
  for (int i = 0; i < 3; ++i) {
    newest701 = storeEvent(701, kAlarmMes, i + 1, 1);
    if (i < 2) newest702 = storeEvent(702, kAlarmMes, i + 1, 1);
  }
  TFeedUser scoped;
  scoped.id = 7;
  scoped.login = QStringLiteral("night");
  // Without canSeeAlert no window pops up, and the scoped user sees 701 only through
  // web_users_on_objs.
  scoped.canSeeAlert = false;
  struct Case {
    const char* name;
    TFeedUser user;
    QMap<int, QPair<qint64, int>> rows;  // object -> newest alarm, alarm count
  };
  const Case kCases[] = {
      {"every object", operatorUser(), {{701, {newest701, 3}}, {702, {newest702, 2}}}},
      {"own objects only", scoped, {{701, {newest701, 3}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TFeedPanel panel(context(c.user));
    ASSERT_TRUE(Succeeded(panel.init()));
    panel.pollTick();
    TDefTableModel* m = panel.alarmObjects();
    // The counter text must equal the number of distinct objects listed, not the number of alarms.
    EXPECT_EQ(panel.alarmObjectsText(), QString::number(c.rows.size()));
    QMap<int, QPair<qint64, int>> seen;
    for (int r = 0; r < m->rowCount(); ++r) {
      const int obj = m->value(r, "id_obj").toInt();
      // An object seen twice would mean one row per alarm instead of one per object.
      EXPECT_FALSE(seen.contains(obj)) << obj;
      seen.insert(obj, {m->value(r, "id_sgn").toLongLong(), m->value(r, "alarm_count").toInt()});
    }
    EXPECT_EQ(seen, c.rows);
  }
}

// Among all events of an object only the alarms still pending carry the alarm colours.
TEST_F(FeedWindowTest, AResetAlarmLosesItsAlarmColours) {
  const qint64 first = storeEvent(701, kAlarmMes, 1, 1);
  const qint64 second = storeEvent(701, kAlarmMes, 2, 1);
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  for (int r = 0; r < w->alarmList()->rowCount(); ++r)
    if (w->alarmList()->value(r, "id_sgn").toLongLong() == first) w->selectAlarmRow(r);
  // Only the first alarm is reset, so the two rows can be compared in the same list.
  w->resetSelected();
  ASSERT_EQ(db->scalar(QStringLiteral("select id_pr from sgn where id=:i"), {{"i", first}}), 2);
  // Showing all events brings the reset alarm back into the list, where its colours are checked.
  w->setShowAllEvents(true);
  struct Case {
    qint64 id;
    int bk, font;
  };
  // The reset alarm drops to 0, 0, while the pending one keeps the alarm message's i1 and i2.
  const Case kCases[] = {{first, 0, 0}, {second, 255, 16777215}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    bool found = false;
    for (int r = 0; r < w->alarmList()->rowCount(); ++r) {
      if (w->alarmList()->value(r, "id_sgn").toLongLong() != c.id) continue;
      found = true;
      EXPECT_EQ(w->alarmList()->value(r, "BkColor").toInt(), c.bk);
      EXPECT_EQ(w->alarmList()->value(r, "FontColor").toInt(), c.font);
    }
    EXPECT_TRUE(found);
  }
}

// "Тревожное окно" in the menu: the window on the newest alarm object with its sound, or a word
// when nothing is pending.
TEST_F(FeedWindowTest, TheMenuShowsTheAlarmWindow) {
  TFeedUser quiet = operatorUser();
  quiet.canSeeAlert = false;  // no pop-up of its own: only the menu shows it
  TFeedPanel panel(context(quiet));
  ASSERT_TRUE(Succeeded(panel.init()));
  // With nothing pending the menu item shows no window, returns false and says so once.
  EXPECT_FALSE(panel.showAlarmWindow());
  EXPECT_EQ(messages, QStringList{QStringLiteral("Несброшенных тревог нет.")});
  messages.clear();

  storeEvent(701, kAlarmMes, 1, 1);
  const qint64 newest = storeEvent(702, kAlarmMes, 1, 1);
  panel.pollTick();
  ASSERT_NE(panel.alarmWindow(), nullptr);
  // The quiet user's window exists after the poll but stays hidden until the menu asks for it.
  EXPECT_FALSE(panel.alarmWindow()->isVisible());
  ASSERT_TRUE(panel.showAlarmWindow());
  Tform_obj* w = panel.alarmWindow();
  EXPECT_TRUE(w->isVisible());
  // The newest pending alarm, on 702, decides the object and the selected row.
  EXPECT_EQ(w->currentObject(), 702);
  EXPECT_EQ(w->alarmList()->value(w->selectedAlarmRow(), "id_sgn").toLongLong(), newest);
  EXPECT_TRUE(w->soundActive());
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// A title click sorts table windows, never the live feed.
TEST_F(FeedWindowTest, ATitleClickKeepsTheFeedOrder) {
  // a is stored before b, so the feed shows b first, newest on top.
  const qint64 a = storeEvent(702, kAlarmMes, 1, 1, false);
  const qint64 b = storeEvent(701, kAlarmMes, 1, 1, false);
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  ASSERT_EQ(panel.events()->rowCount(), 2);
  int objCol = -1;
  for (int c = 0; c < panel.events()->columnCount(); ++c)
    if (panel.events()->columnDef(c).field == QStringLiteral("id_obj")) objCol = c;
  ASSERT_GE(objCol, 0);
  // Two clicks would cover an ascending and a descending sort; neither may reorder the feed.
  for (int click = 0; click < 2; ++click) {
    SCOPED_TRACE(click);
    // The header's signal is emitted directly, as a mouse click on the title would do.
    emit panel.eventsGrid()->horizontalHeader()->sectionClicked(objCol);
    EXPECT_EQ(panel.events()->value(0, "id").toLongLong(), b);
    EXPECT_EQ(panel.events()->value(1, "id").toLongLong(), a);
  }
  // Dates show in the short date format.
  for (int c = 0; c < panel.events()->columnCount(); ++c) {
    if (panel.events()->columnDef(c).field != QStringLiteral("sdate")) continue;
    const QString shown = panel.events()->index(0, c).data().toString();
    // The expected form is dd.mm.yyyy hh:mm:ss.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")).match(shown).hasMatch())
        << shown.toStdString();
  }
}

TEST_F(FeedWindowTest, AlarmObjectsCaptionFollowsTheMode) {
  struct Case {
    int mode;
    const char* caption;
  };
  const Case kCases[] = {{0, "Тревожные объекты"}, {1, "Тревожные клиенты"}, {2, "Тревожные ТП"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    // Each mode gets its own panel. The captions are checked without init, so they come from
    // construction alone.
    TFeedContext ctx = context(operatorUser());
    ctx.socMode = c.mode;
    TFeedPanel panel(ctx);
    QStringList texts;
    for (QLabel* l : panel.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.caption))) << texts.join('|').toStdString();
  }
}

TEST_F(FeedWindowTest, WhoSeesWhat) {
  storeEvent(701, kAlarmMes, 1, 1);
  storeEvent(701, kRestoreMes, 1, 1, false);
  storeEvent(701, kArmMes, 1, 1, false);
  // User 7 has no row for object 702, so a scoped user never sees this alarm.
  storeEvent(702, kAlarmMes, 1, 1);  // not given to user 7

  TFeedUser noPopUp = operatorUser();
  noPopUp.canSeeAlert = false;
  // critical keeps events false, which leaves the restore group out of the feed; scoped sets it
  // and sees every group.
  TFeedUser critical;
  critical.id = 7;
  critical.login = QStringLiteral("night");
  TFeedUser scoped = critical;
  scoped.events = true;
  struct Case {
    const char* name;
    TFeedUser user;
    bool window;
    QSet<int> messagesInFeed;
    int alarmObjects;
  };
  // noPopUp sees both objects and so counts 2 alarm objects, while the users limited to 701 count
  // 1.
  const Case kCases[] = {
      {"without can_see_alert: no window", noPopUp, false, {kAlarmMes, kRestoreMes, kArmMes}, 2},
      {"own objects, all groups", scoped, true, {kAlarmMes, kRestoreMes, kArmMes}, 1},
      {"own objects, critical groups only", critical, true, {kAlarmMes, kArmMes}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TFeedPanel panel(context(c.user));
    ASSERT_TRUE(Succeeded(panel.init()));
    panel.pollTick();
    EXPECT_EQ(panel.alarmWindow() && panel.alarmWindow()->isVisible(), c.window);
    QSet<int> seen, objects;
    for (int r = 0; r < panel.events()->rowCount(); ++r) {
      seen << panel.events()->value(r, "id_mes").toInt();
      objects << panel.events()->value(r, "id_obj").toInt();
    }
    EXPECT_EQ(seen, c.messagesInFeed);
    // Only a user allowed all objects may see object 702's events.
    EXPECT_EQ(objects.contains(702), c.user.canSeeAllObj);
    EXPECT_EQ(panel.alarmObjectsText(), QString::number(c.alarmObjects));
    if (c.window) {
      EXPECT_EQ(panel.alarmWindow()->alarmObjects()->rowCount(), c.alarmObjects);
      // The window is checked only where it popped up, and there its object is 701, the only alarm
      // object the scoped users have.
      EXPECT_EQ(panel.alarmWindow()->currentObject(), 701);
    }
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(FeedWindowTest, ServerSilenceWarnsWithTheAlarmSound) {
  TFeedContext ctx = context(operatorUser());
  bool soundDuringMessage = false;
  TFeedPanel* panelPtr = nullptr;
  // The handler records whether the alarm sound is on while the warning is shown. panelPtr is set
  // for each case before init so the lambda always reads the current panel.
  ctx.message = [&](QMessageBox::Icon, const QString& text) {
    messages << text;
    soundDuringMessage = panelPtr->alarmWindow() && panelPtr->alarmWindow()->soundActive();
  };
  const QDateTime now = QDateTime::currentDateTime();
  // A fixed server time makes the silence exactly 300 s against the d1 set just below.
  ctx.serverNow = [now] { return now; };
  db->conn().exec(QStringLiteral("update obj set d1=:d where id=9999"), {{"d", now.addSecs(-300)}});
  storeEvent(701, kAlarmMes, 1, 1);

  struct Case { int timeout; QStringList expected; };
  // A timeout of 0 turns the warning off, 600 s is longer than the 300 s silence, and only 60 s
  // warns.
  const Case kCases[] = {
      {0, {}},
      {600, {}},
      {60, {QStringLiteral("Нет связи с сервером 300 секунд!\r\nПерезагрузите компьютер!")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.timeout);
    ctx.serverTimeOut = c.timeout;
    TFeedPanel panel(ctx);
    panelPtr = &panel;
    ASSERT_TRUE(Succeeded(panel.init()));
    panel.pollTick();
    ASSERT_NE(panel.alarmWindow(), nullptr);
    // The sound is stopped before the check so it can only come on from the warning itself.
    panel.alarmWindow()->stopSound();
    messages.clear();
    panel.serverCheck();
    EXPECT_EQ(messages, c.expected);
    if (!c.expected.isEmpty()) EXPECT_TRUE(soundDuringMessage);
    // The sound is on only during the warning and off again afterwards.
    EXPECT_FALSE(panel.alarmWindow()->soundActive());
  }
}

// The lamp beside the counters shows the last server check, red before the warning is shown.
TEST_F(FeedWindowTest, ConnectionLampFollowsTheServerCheck) {
  const QDateTime now = QDateTime::currentDateTime();
  db->conn().exec(QStringLiteral("update obj set d1=:d where id=9999"), {{"d", now.addSecs(-300)}});
  // A connection that was never opened stands in for a lost database.
  TDBConnection closed;
  struct Case {
    const char* name;
    int timeout;
    bool broken;
    bool ok;
    const char* text;
  };
  // The lamp reads "Нет связи с сервером 300 секунд" when the server is silent and a different
  // text when the database itself is unreachable.
  const Case kCases[] = {
      {"warning off", 0, false, true, "Связь с сервером есть"},
      {"within the timeout", 600, false, true, "Связь с сервером есть"},
      {"server silent", 60, false, false, "Нет связи с сервером 300 секунд"},
      {"database gone", 60, true, false, "Нет связи с базой данных"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TFeedContext ctx = context(operatorUser());
    ctx.serverNow = [now] { return now; };
    ctx.serverTimeOut = c.timeout;
    TFeedPanel panel(ctx);
    ASSERT_TRUE(Succeeded(panel.init()));
    bool redDuringMessage = false;
    // The message hook is swapped in after construction through panel.context(), to see the lamp's
    // state at the moment the warning appears.
    panel.context().message = [&](QMessageBox::Icon, const QString&) { redDuringMessage = !panel.serverLinkOk(); };
    if (c.broken) panel.context().conn = &closed;
    panel.serverCheck();
    EXPECT_EQ(panel.serverLinkOk(), c.ok);
    EXPECT_EQ(panel.serverLinkText(), QString::fromUtf8(c.text));
    EXPECT_EQ(panel.findChild<QLabel*>("ComErrorText")->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(redDuringMessage, !c.ok);
  }
}

// The settings dialog's indicator follows each poll while it is shown.
TEST_F(FeedWindowTest, IndicatorShowsEachPoll) {
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  QWidget dialog;
  auto* lamp = new QWidget(&dialog);
  auto* label = new QLabel(&dialog);
  panel.setIndicator(lamp, label);
  panel.pollTick();
  // While its dialog is hidden the indicator is not updated, so the label stays empty.
  EXPECT_EQ(label->text(), QString());  // not painted while the dialog is hidden
  dialog.show();
  panel.pollTick();
  // The label shows "-> n -> n -> " with numbers after the tick, and the lamp goes white.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^-> [0-9.]+ -> [0-9.]+ -> ")).match(label->text()).hasMatch())
      << label->text().toStdString();
  EXPECT_EQ(lamp->palette().color(QPalette::Window), QColor(Qt::white));

  // Switched off in the settings: the next tick says so, without a restart.
  TXqmConfig config;
  config.refreshSignals = false;
  // Switching refresh off takes effect on the next tick: the label says it is off and a new event
  // is not read.
  panel.applySettings(config);
  panel.pollTick();
  EXPECT_EQ(label->text(), QStringLiteral("<-> Выключено"));
  storeEvent(702, kRestoreMes, 1, 1, false);
  panel.pollTick();
  EXPECT_EQ(panel.events()->rowCount(), 0);
  config.refreshSignals = true;
  // Turning refresh back on picks up the event stored while it was off.
  panel.applySettings(config);
  panel.pollTick();
  EXPECT_EQ(panel.events()->rowCount(), 1);
}

// The journal rules and the alarm sound apply to an open alarm window at once.
TEST_F(FeedWindowTest, SettingsApplyToTheOpenAlarmWindow) {
  TFeedContext ctx = context(operatorUser());
  ctx.appDir = QStringLiteral(GX_INSTALL_DIR);
  // A sound path that is not one of the shipped names is kept as given rather than replaced.
  ctx.soundAlarm = QStringLiteral("/nonexistent/bell.wav");  // not a shipped name: kept as it is
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  storeEvent(701, kAlarmMes, 1, 1);
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  auto* resetOne = w->findChild<QPushButton*>("btnResetAlarm");
  EXPECT_TRUE(resetOne->isEnabled());
  EXPECT_EQ(w->sound()->file(), QStringLiteral("/nonexistent/bell.wav"));

  // A default config names the shipped sound. It resolves to sounds/alarm.wav under appDir, which
  // is cleaned before the comparison.
  TXqmConfig config;  // the defaults: the shipped sound beside the program
  config.requireJournalRecord = true;
  config.allowSnapshots = true;
  panel.applySettings(config);
  // Requiring a journal record disables reset on the open window at once, and it comes back when
  // the rule is dropped.
  EXPECT_FALSE(resetOne->isEnabled());
  EXPECT_EQ(w->sound()->file(), QDir::cleanPath(QStringLiteral(GX_INSTALL_DIR "/sounds/alarm.wav")));
  EXPECT_TRUE(panel.findChild<QTabBar*>("tcSnapshot")->isVisibleTo(&panel));
  EXPECT_TRUE(panel.context().requireJournalRecord);
  config.requireJournalRecord = false;
  panel.applySettings(config);
  EXPECT_TRUE(resetOne->isEnabled());
}

// A sound that cannot play is said in the log, once, not every five seconds.
TEST_F(FeedWindowTest, AnAlarmSoundThatCannotPlayIsLogged) {
  // A message handler must be a capture-free lambda to convert to QtMessageHandler, so the log
  // lines are kept in a static list.
  static QStringList logged;
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    logged << m;
  });
  TAlarmSound sound(QStringLiteral("/nonexistent/alarm.wav"), true);
  // Two ticks with the same failing file must log the problem only once.
  sound.tick();
  sound.tick();
  // The earlier handler is put back before any assertion can return from the test.
  qInstallMessageHandler(previous);
  EXPECT_EQ(sound.problem(), QStringLiteral("Файл звука не найден: /nonexistent/alarm.wav"));
  ASSERT_EQ(logged.size(), 1) << logged.join('|').toStdString();
  EXPECT_EQ(logged[0], QStringLiteral("Звук тревоги не воспроизводится: Файл звука не найден: /nonexistent/alarm.wav"));
}

TEST_F(FeedWindowTest, JournalRecordUnlocksTheResetButtonsWhenRequired) {
  TFeedContext ctx = context(operatorUser());
  ctx.requireJournalRecord = true;
  ctx.requireJournalComment = true;
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  const qint64 id = storeEvent(701, kAlarmMes, 1, 1);
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  auto* resetOne = w->findChild<QPushButton*>("btnResetAlarm");
  auto* resetAll = w->findChild<QPushButton*>("btnResetAllAlarms");
  auto* add = w->findChild<QPushButton*>("btnAlarmAddRecordToJournal");
  auto* type = w->findChild<QComboBox*>("cbAlarmRecordType");
  auto* comment = w->findChild<QLineEdit*>("teAlarmJournalComment");
  // With a record and a comment required, both resets and the add button start disabled.
  EXPECT_FALSE(resetOne->isEnabled());
  EXPECT_FALSE(resetAll->isEnabled());
  EXPECT_FALSE(add->isEnabled());

  ASSERT_GT(type->count(), 1);
  type->setCurrentIndex(1);
  EXPECT_FALSE(add->isEnabled());  // a comment is required too
  // Six hundred characters enable the add button, but the click is refused because the limit is
  // 512.
  comment->setText(QString(600, QChar(u'я')));
  EXPECT_TRUE(add->isEnabled());
  add->click();
  EXPECT_EQ(messages, QStringList{QStringLiteral("Длина комментария не должна превышать 512 символов")});
  EXPECT_FALSE(resetOne->isEnabled());

  comment->setText(QStringLiteral("Группа выехала"));
  add->click();
  // The journal row is written with arc_id set to the event id that storeEvent returned, for
  // object 701 and user 1.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from object_journal where arc_id=:i and object_id=701 and user_id=1"),
                       {{"i", id}}), 1);
  EXPECT_TRUE(resetOne->isEnabled());
  EXPECT_TRUE(resetAll->isEnabled());
  // After a record is written the reset buttons unlock, and the type and comment inputs are
  // cleared for the next record.
  EXPECT_EQ(type->currentIndex(), 0);
  EXPECT_TRUE(comment->text().isEmpty());
}

TEST_F(FeedWindowTest, SoundOnlyForUsersWhoMayHearIt) {
  for (bool hear : {true, false}) {
    SCOPED_TRACE(hear);
    TFeedUser u = operatorUser();
    u.canHearAlert = hear;
    TAlarmSound sound(QStringLiteral("/nonexistent.wav"), u.canHearAlert);
    sound.start();
    sound.tick();  // a missing file (or no audio device) stays silent without failing
    // playCount counts an attempt even when the file is missing, so a user who may hear it counts
    // 1 and one who may not counts 0.
    EXPECT_EQ(sound.playCount(), hear ? 1 : 0);
  }
}

TEST_F(FeedWindowTest, HeartbeatBringsANewEventIntoTheFeed) {
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  // The heartbeat runs on real timers, so the loop pumps events for up to 20 s until the event
  // arrives.
  panel.startHeartbeat();
  storeEvent(701, kRestoreMes, 1, 1, false);
  QDeadlineTimer deadline(20000);
  while (panel.events()->rowCount() == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // The heartbeat is stopped before the check so it cannot tick again during the assertions.
  panel.stopHeartbeat();
  EXPECT_EQ(panel.events()->rowCount(), 1);
}

TEST_F(FeedWindowTest, WithRefreshOffOnlyARereadShowsNewEvents) {
  TFeedContext ctx = context(operatorUser());
  ctx.refreshSignals = false;
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  storeEvent(701, kAlarmMes, 1, 1);
  // With refresh off a poll neither reads the new event nor pops up a window; only fullRefresh
  // does.
  panel.pollTick();
  EXPECT_EQ(panel.events()->rowCount(), 0);
  EXPECT_EQ(panel.alarmWindow(), nullptr);
  ASSERT_TRUE(Succeeded(panel.fullRefresh()));
  EXPECT_EQ(panel.events()->rowCount(), 1);
}

TEST_F(FeedWindowTest, CellColoursAndIconsFollowTheRow) {
  QFile f(options.filePath(QStringLiteral("Раскраска.txt")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Each row defines one column: align, width, field, title and its select expression, with the
  // field fifth and the expression eleventh between pipes. "#s" gives the from clause, on the
  // single row of object 9999, and "#t" gives the table.
  QTextStream(&f) << "| l | t | 50 | txt | Текст | | t |  |  | t | 'x' as txt |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 50 | BkColor | Фон | | t |  |  | t | 255 as BkColor |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 50 | FontColor | Цвет | | t |  |  | t | 65280 as FontColor |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 50 | PIC_A | А | | t |  |  | t | 0 as PIC_A |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 50 | PIC_B | Б | | t |  |  | t | null as PIC_B |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 50 | kind | Вид | | t |  |  | t | 'x' as kind |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 50 | pic | Рисунок | | t |  |  | t | 3 as pic |  |  |  |  |  |  |  |  |  |\n"
                     "#s from obj where obj.id = 9999\n#t obj\n";
  f.close();
  TDefTableModel m(&db->conn());
  ASSERT_TRUE(Succeeded(m.load(options.path(), QStringLiteral("Раскраска"), TQueryUser())));
  ASSERT_TRUE(Succeeded(m.open()));
  ASSERT_EQ(m.rowCount(), 1);

  struct Case { const char* field; bool selected; bool feed; QColor bg; QColor fg; int icon; bool ellipsis; };
  const QColor red(255, 0, 0), green(0, 255, 0);
  // 255 as BkColor comes out red and 65280 as FontColor green. A selected cell returns empty
  // colours so the selection colours stay, and only feed grids give the BkColor column its button.
  // Icon 0 is a real icon and a null icon is -1. The "kind" column takes icon 3 from "pic".
  const Case kCases[] = {
      {"txt", false, true, red, green, -1, false},
      {"txt", true, true, {}, {}, -1, false},          // a selected cell keeps the selection colours
      {"BkColor", true, true, {}, {}, -1, true},       // the colour columns offer their button
      {"BkColor", true, false, {}, {}, -1, false},     // ... in the feed grids only
      {"PIC_A", false, true, red, green, 0, false},    // icon 0 is an icon
      {"PIC_B", false, true, red, green, -1, false},   // no value: drawn as text
      {"kind", false, false, red, green, 3, false},    // "Вид" shows the icon numbered by "Рисунок"
      {"pic", false, false, red, green, -1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(QStringLiteral("%1 selected=%2 feed=%3").arg(c.field).arg(c.selected).arg(c.feed).toStdString());
    const TCellLook look = EventCellLook(m, 0, m.modelColumnOfField(QLatin1String(c.field)), c.selected, c.feed);
    EXPECT_EQ(look.background, c.bg);
    EXPECT_EQ(look.text, c.fg);
    EXPECT_EQ(look.icon, c.icon);
    EXPECT_EQ(look.ellipsis, c.ellipsis);
  }
}

// Colour columns show the colour, not the number; in every grid over a definition.
TEST_F(FeedWindowTest, ColourCellsAreDrawnAsColours) {
  QFile f(options.filePath(QStringLiteral("Цвета.txt")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QTextStream(&f) << "| l | t | 80 | txt | Текст | | t |  |  | t | 'x' as txt |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 80 | BkColor | Фон | | t |  |  | t | 255 as BkColor |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 80 | FontColor | Цвет | | t |  |  | t | 65280 as FontColor |  |  |  |  |  |  |  |  |  |\n"
                     "| r | t | 80 | FONTCOLOR2 | Нет | | t |  |  | t | null as FONTCOLOR2 |  |  |  |  |  |  |  |  |  |\n"
                     "#s from obj where obj.id = 9999\n#t obj\n";
  f.close();
  for (bool feed : {false, true}) {
    SCOPED_TRACE(feed ? "feed grid" : "table window grid");
    TDefGrid grid(&db->conn());
    // The same definition is checked in a feed grid and in a table window grid, and both must draw
    // the swatch.
    grid.cellDelegate()->setFeedGrid(feed);
    ASSERT_TRUE(Succeeded(grid.loadDefinition(options.path(), QStringLiteral("Цвета"), TQueryUser())));
    ASSERT_TRUE(Succeeded(grid.model()->open()));
    ASSERT_EQ(grid.model()->rowCount(), 1);
    struct Case { const char* field; QColor swatch; };
    // A null colour value and a plain text column give no swatch.
    const Case kCases[] = {{"BkColor", QColor(255, 0, 0)}, {"FontColor", QColor(0, 255, 0)}, {"FONTCOLOR2", QColor()}, {"txt", QColor()}};
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.field);
      const int col = grid.model()->modelColumnOfField(QLatin1String(c.field));
      EXPECT_EQ(EventCellLook(*grid.model(), 0, col, false, feed).swatch, c.swatch);
    }
    // On screen: the middle of the "Цвет" cell is green although the row's background is red.
    grid.resize(420, 120);
    grid.show();
    // Clearing the selection and the current index keeps selection highlighting off the grabbed
    // pixels.
    grid.clearSelection();
    grid.setCurrentIndex(QModelIndex());
    const QImage shot = grid.viewport()->grab().toImage();
    const int col = grid.model()->modelColumnOfField(QStringLiteral("FontColor"));
    const QRect cell = grid.visualRect(grid.model()->index(0, col));
    // The centre of the FontColor cell shows its green swatch, while the text cell's left edge
    // shows the row's red background.
    EXPECT_EQ(QColor(shot.pixel(cell.center())), QColor(0, 255, 0));
    const QRect text = grid.visualRect(grid.model()->index(0, 0));
    EXPECT_EQ(QColor(shot.pixel(text.left() + 1, text.center().y())), QColor(255, 0, 0));
  }
}

// Dates and numbers are not cut, nor are titles, whatever width the definition gives.
TEST_F(FeedWindowTest, DateAndNumberColumnsFitTheirContents) {
  // Narrow every column of the feed's definition.
  const QString path = options.filePath(QStringLiteral("Сигналы.txt"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  f.close();
  QList<QByteArray> lines = bytes.split('\n');
  for (QByteArray& l : lines) {
    if (!l.startsWith('|')) continue;
    QList<QByteArray> parts = l.split('|');
    // The leading '|' leaves parts[0] empty, so parts[3] is the width cell. For "| l | t | 50 |"
    // it is " 50 ", which becomes " 20 ".
    if (parts.size() > 3) parts[3] = " 20 ";
    l = parts.join('|');
  }
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(lines.join('\n'));
  f.close();

  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  TDefGrid* grid = panel.eventsGrid();
  QHeaderView* header = grid->horizontalHeader();
  for (int c = 0; c < panel.events()->columnCount(); ++c) {
    SCOPED_TRACE(panel.events()->columnDef(c).title.toStdString());
    // Even at width 20 each column is at least as wide as its title needs.
    EXPECT_GE(grid->columnWidth(c), header->sectionSizeHint(c));
  }
  storeEvent(701, kAlarmMes, 12, 3);
  panel.pollTick();
  ASSERT_EQ(panel.events()->rowCount(), 1);
  const QFontMetrics fm(grid->font());
  bool sawDate = false;
  for (int c = 0; c < panel.events()->columnCount(); ++c) {
    const QString shown = panel.events()->index(0, c).data().toString();
    SCOPED_TRACE(panel.events()->columnDef(c).field.toStdString() + " = " + shown.toStdString());
    // Only date and number columns are held to their contents. The check also requires that the
    // sdate column was among them.
    if (!IsDateOrNumberColumn(*panel.events(), c)) continue;
    sawDate = sawDate || panel.events()->columnDef(c).field == QStringLiteral("sdate");
    EXPECT_GT(grid->columnWidth(c), fm.horizontalAdvance(shown));
  }
  EXPECT_TRUE(sawDate);
  // A column the operator made wider stays so at the next refresh.
  grid->setColumnWidth(0, 400);
  storeEvent(702, kRestoreMes, 1, 1, false);
  panel.pollTick();
  ASSERT_EQ(panel.events()->rowCount(), 2);
  EXPECT_EQ(grid->columnWidth(0), 400);
}

TEST_F(FeedWindowTest, ClientAlarmGoesThroughTheThreeStepsAndResetsEveryAlarm) {
  TDBConnection& c = db->conn();
  c.exec(QStringLiteral("insert ignore into alarm02(id,alarm02) values(1,'-'),(5,'ДТП')"));
  c.exec(QStringLiteral("insert ignore into alarmresult(id,alarmresult) values(1,'Помощь оказана')"));
  c.exec(QStringLiteral("update obj set obj='Иванов И.И.', s18='5550101', s3='ул. Мира, 1', s15='Центр' where id=701"));
  const qint64 first = storeEvent(701, kAlarmMes, 1, 1);
  const qint64 second = storeEvent(701, kAlarmMes, 2, 1);
  TFeedContext ctx = context(operatorUser());
  ctx.socMode = 1;
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Карточка клиента"));
  // The client window selects the newest alarm, second, by its "id" column.
  ASSERT_EQ(w->alarmList()->value(w->selectedAlarmRow(), "id").toLongLong(), second);

  auto* step1 = w->findChild<QPushButton*>("btnStep1");
  auto* step2 = w->findChild<QPushButton*>("btnStep2");
  auto* step3 = w->findChild<QPushButton*>("btnStep3");
  auto* resetAll = w->findChild<QPushButton*>("bRAA");
  // pick selects a combo entry by its item data. Its ASSERT returns from the lambda only, so the
  // calling test goes on even if the entry is missing.
  auto pick = [w](const char* box, int id) {
    auto* b = w->findChild<QComboBox*>(box);
    b->setCurrentIndex(b->findData(id));
    ASSERT_GE(b->currentIndex(), 0) << box;
  };
  EXPECT_TRUE(step1->isEnabled());
  EXPECT_FALSE(step2->isEnabled());
  pick("cbCall", 1);
  w->findChild<QPlainTextEdit*>("mComm1")->setPlainText(QStringLiteral("позвонил"));
  // Each step is enabled only after the one before it, and each writes its choice into the
  // selected event.
  step1->click();
  EXPECT_EQ(db->scalar(QStringLiteral("select id_calltype from sgn where id=:i"), {{"i", second}}), 1);
  EXPECT_FALSE(step1->isEnabled());
  EXPECT_TRUE(step2->isEnabled());
  pick("cbAType", 10);
  pick("cbA02", 5);
  step2->click();
  EXPECT_EQ(db->scalar(QStringLiteral("select id_alarm02 from sgn where id=:i"), {{"i", second}}), 5);
  EXPECT_TRUE(step3->isEnabled());
  pick("cbRes", 1);
  step3->click();
  EXPECT_TRUE(resetAll->isEnabled());
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

  // Resetting all copies the steps chosen for second onto first as well and closes both alarms.
  resetAll->click();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // The other pending alarm of the client receives the chosen steps too.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id in (:a,:b) and id_pr=2 and id_calltype=1 "
                                      "and id_atype=10 and id_alarm02=5 and id_alarmres=1 and comment1='позвонил'"),
                       {{"a", first}, {"b", second}}), 2);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from alarms")), 0);
  // Each closing event's prim joins the chosen texts with '/', ending in a space.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id_mes=999610 and id_obj=701 and "
                                      "prim='Экстренный вызов/Происшествие/ДТП/Помощь оказана '")), 2);
}

// The clients' tab tells the same as the objects' tab: who waits, and what a reset did.
TEST_F(FeedWindowTest, ClientTabShowsWaitingClientsAndTheResetResult) {
  TDBConnection& c = db->conn();
  c.exec(QStringLiteral("insert ignore into alarmresult(id,alarmresult) values(1,'Помощь оказана')"));
  const qint64 mine = storeEvent(701, kAlarmMes, 1, 1);
  TFeedContext ctx = context(operatorUser());
  ctx.socMode = 1;
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->currentObject(), 701);
  auto* waiting = w->findChild<QLabel*>("lbWaiting2");
  auto* result = w->findChild<QLabel*>("lbResetResult2");
  ASSERT_TRUE(waiting && result);
  EXPECT_FALSE(waiting->isVisibleTo(w));

  storeEvent(702, kAlarmMes, 1, 1);
  panel.pollTick();
  EXPECT_EQ(w->currentObject(), 701);
  EXPECT_TRUE(waiting->isVisibleTo(w));
  EXPECT_TRUE(waiting->text().contains(QStringLiteral("Ожидают обработки: 1"))) << waiting->text().toStdString();
  // The rendering is compared with a reference image over the named widgets.
  CheckRendered(w, "alarm-window-clients-waiting.png", {"lbWaiting2", "DBGrid7", "DBGrid8", "bRAA"});

  // The steps of the selected alarm are done (stored as another console would), then all of the
  // client's alarms are reset.
  c.exec(QStringLiteral("update sgn set id_calltype=1, id_atype=1, id_alarmres=1, xuser='oper' where id=:i"), {{"i", mine}});
  w->selectAlarmRow(w->selectedAlarmRow());
  const QString title = w->findChild<QLabel*>("obj_name")->text();
  ASSERT_TRUE(title.startsWith(QStringLiteral("# 701 # R-17 # "))) << title.toStdString();
  w->resetAll();
  // The question uses the object title read from the window, with "клиента" in place of "объекта".
  EXPECT_EQ(questions, QStringList{QStringLiteral("Сбросить все тревоги (1) клиента %1?").arg(title)});
  EXPECT_EQ(db->scalar(QStringLiteral("select id_pr from sgn where id=:i"), {{"i", mine}}), 2);
  EXPECT_EQ(result->text(), QStringLiteral("Сброшено тревог клиента %1: 1").arg(title));
  CheckRendered(w, "alarm-window-clients-reset.png", {"lbResetResult2", "DBGrid7"});
  EXPECT_EQ(w->currentObject(), 702);
  EXPECT_FALSE(waiting->isVisibleTo(w));
}

TEST_F(FeedWindowTest, ClientAlarmOfAnotherOperatorIsLocked) {
  const qint64 id = storeEvent(701, kAlarmMes, 1, 1);
  // Another login, 'oper', has already done the first step of this alarm.
  db->conn().exec(QStringLiteral("update sgn set id_calltype=2, xuser='oper' where id=:i"), {{"i", id}});
  TFeedUser night;
  night.id = 9;
  night.login = QStringLiteral("night");
  night.canSeeAllObj = true;
  night.events = true;
  TFeedContext ctx = context(night);
  ctx.socMode = 1;
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  panel.pollTick();
  Tform_obj* w = panel.alarmWindow();
  ASSERT_NE(w, nullptr);
  // For user "night" every step button and the reset-all button must stay disabled.
  for (const char* name : {"btnStep1", "btnStep2", "btnStep3", "bRAA"})
    EXPECT_FALSE(w->findChild<QPushButton*>(name)->isEnabled()) << name;
}

TEST_F(FeedWindowTest, SnapshotKeepsTheFeedAsItWas) {
  TFeedContext ctx = context(operatorUser());
  ctx.allowSnapshots = true;
  TFeedPanel panel(ctx);
  ASSERT_TRUE(Succeeded(panel.init()));
  storeEvent(701, kAlarmMes, 1, 1);
  storeEvent(702, kRestoreMes, 1, 1, false);
  panel.pollTick();
  ASSERT_TRUE(panel.takeSnapshot());
  EXPECT_TRUE(panel.snapshotShown());
  QTreeWidget* list = panel.snapshotList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->columnCount(), panel.events()->columnCount());
  // Newest first, with its object and colours kept; later events do not change it.
  EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 702);
  EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole + 2).toString(), QStringLiteral("255"));
  EXPECT_EQ(list->topLevelItem(1)->background(0).color(), QColor(255, 0, 0));
  storeEvent(703, kRestoreMes, 1, 1, false);
  panel.pollTick();
  // Events arriving after the snapshot do not change it, and hiding it shows the live feed with
  // all three events.
  EXPECT_EQ(list->topLevelItemCount(), 2);
  panel.hideSnapshot();
  EXPECT_FALSE(panel.snapshotShown());
  EXPECT_EQ(panel.events()->rowCount(), 3);
}

TEST_F(FeedWindowTest, AlarmObjectsDoubleClickAndAResetElsewhereSilenceTheWindow) {
  TFeedUser quiet = operatorUser();
  quiet.canSeeAlert = false;
  TFeedPanel panel(context(quiet));
  ASSERT_TRUE(Succeeded(panel.init()));
  const qint64 id = storeEvent(701, kAlarmMes, 1, 1);
  panel.pollTick();
  ASSERT_NE(panel.alarmWindow(), nullptr);
  EXPECT_FALSE(panel.alarmWindow()->isVisible());
  // The operator opens the alarm object from the main window's list.
  ASSERT_EQ(panel.alarmObjects()->rowCount(), 1);
  // The window of a user without the pop-up can still be opened from the main window's list.
  panel.openAlarmObject(0);
  Tform_obj* w = panel.alarmWindow();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->currentObject(), 701);
  EXPECT_EQ(w->alarmList()->value(w->selectedAlarmRow(), "id_sgn").toLongLong(), id);
  w->startSound();
  // Another console resets the alarm: the next refresh empties the lists and stops the sound.
  db->conn().exec(QStringLiteral("delete from alarms"));
  w->alarmRefreshTick();
  EXPECT_EQ(w->alarmObjects()->rowCount(), 0);
  EXPECT_EQ(w->alarmList()->rowCount(), 0);
  EXPECT_FALSE(w->soundActive());
}

}  // namespace

TEST_F(FeedWindowTest, GridLayoutsAreWrittenBackIntoTheirDefinitions) {
  {
    TFeedPanel panel(context(operatorUser()));
    ASSERT_TRUE(Succeeded(panel.init()));
    panel.eventsGrid()->setColumnWidth(0, 137);
    panel.alarmObjectsGrid()->setColumnWidth(0, 93);
    ASSERT_TRUE(Succeeded(panel.writeBack()));
  }
  struct Case { const char* name; int width; };
  // The events grid writes into "Сигналы" and the alarm objects grid into "Сброс".
  const Case kCases[] = {{"Сигналы", 137}, {"Сброс", 93}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TDefTableModel m(&db->conn());
    ASSERT_TRUE(Succeeded(m.load(options.path(), QString::fromUtf8(c.name), TQueryUser())));
    EXPECT_EQ(m.columnDef(0).width, c.width);
  }
  // A reload takes the written layout and keeps the feed running.
  TFeedPanel panel(context(operatorUser()));
  ASSERT_TRUE(Succeeded(panel.init()));
  EXPECT_EQ(panel.eventsGrid()->columnWidth(0), 137);
  panel.eventsGrid()->setColumnWidth(0, 140);
  // Reloading the definitions brings back the written 137 over the 140 just set, and the feed
  // keeps its "Сигналы" definition.
  ASSERT_TRUE(Succeeded(panel.reloadDefinitions()));
  EXPECT_EQ(panel.eventsGrid()->columnWidth(0), 137);
  EXPECT_EQ(panel.events()->def().name, "Сигналы");
}
