/*
 * Tests the feed poller and its counters on a test database. storeEvent writes an sgn event and
 * its arc copy, plus an alarms row for alarms. TFeedPoller keeps state between tick() calls, so
 * one test ticks a single poller repeatedly to see when a full refresh and a new alarm are
 * reported. Another creates a fresh poller per user kind to measure what each is shown.
 * ReadAlarmObjects, ReadAlarmsPerDay and the server heartbeat check are run against the same rows.
 */
#include <gtest/gtest.h>

#include "tests/support/testdb.h"
#include "xqm6/feed/feedcounters.h"
#include "xqm6/feed/feedpoll.h"
#include "xqm6/feed/serversilence.h"

namespace {

class FeedPollTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("feed")); }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    for (const char* t : {"alarms", "sgn", "arc", "web_users_on_objs"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    // Objects 601 and 602 are inserted; user 7 is linked to 601 only.
    c.exec(QStringLiteral("insert ignore into obj(id,obj,id_obs) values(601,'A',1),(602,'B',1)"));
    // Messages of three groups: an alarm (1), a restore (2) and an arming message (3), all shown.
    c.exec(QStringLiteral("insert into mes(id,mes,id_mesgrp,id_show,ID_GEN) values(91301,'t1',1,1,1),(91303,'t2',2,1,1),(94013,'t3',3,1,1) "
                          "on duplicate key update id_show=1"));
    c.exec(QStringLiteral("insert into web_users_on_objs(id_user,id_obj) values(7,601)"));
  }

  qint64 storeEvent(int obj, int mes, bool alarm) {
    TDBConnection& c = db->conn();
    EXPECT_TRUE(c.exec(QStringLiteral("insert into sgn(id_mes,id_obj,id_pr) values(:m,:o,1)"), {{"m", mes}, {"o", obj}}));
    const qint64 id = c.lastInsertId();
    EXPECT_TRUE(c.exec(QStringLiteral("insert into arc(id_sgn,id_mes,id_obj,sdate,id_pr) values(:i,:m,:o,now(),1)"),
                       {{"i", id}, {"m", mes}, {"o", obj}}));
    if (alarm) EXPECT_TRUE(c.exec(QStringLiteral("insert into alarms(sgn_id,object_id) values(:i,:o)"), {{"i", id}, {"o", obj}}));
    return id;
  }

  static TestDatabase* db;
};
TestDatabase* FeedPollTest::db = nullptr;

TEST_F(FeedPollTest, NewAlarmsOpenTheWindowOnlyWhenANewerRowArrives) {
  TFeedUser admin;
  admin.admin = true;
  // The alarm exists before the poller does, so the first tick has to report it.
  const qint64 pending = storeEvent(601, 91301, true);
  TFeedPoller poll;

  // First tick after login with an alarm already pending: the window opens with it.
  TPollOutcome t = poll.tick(db->conn(), admin);
  ASSERT_TRUE(t.ok);
  EXPECT_TRUE(t.fullRefresh);
  EXPECT_TRUE(t.newAlarm);
  EXPECT_EQ(t.alarmObjectId, 601);
  EXPECT_EQ(t.alarmSgnId, pending);

  // With no new rows, the tick reports neither a refresh nor an alarm and sets the status text.
  t = poll.tick(db->conn(), admin);
  EXPECT_FALSE(t.fullRefresh);
  EXPECT_FALSE(t.newAlarm);
  EXPECT_EQ(t.status, QStringLiteral("нет обновлений"));

  // A deleted alarm row does not open the window.
  db->conn().exec(QStringLiteral("delete from alarms"));
  t = poll.tick(db->conn(), admin);
  EXPECT_FALSE(t.newAlarm);

  // A newer alarm on another object reports again, this time with its own sgn id.
  const qint64 next = storeEvent(602, 91301, true);
  t = poll.tick(db->conn(), admin);
  EXPECT_TRUE(t.fullRefresh);
  EXPECT_TRUE(t.newAlarm);
  EXPECT_EQ(t.alarmSgnId, next);
}

TEST_F(FeedPollTest, UserScopeAndCriticalGroupsLimitWhatIsCounted) {
  storeEvent(601, 91301, true);   // own object, group 1
  storeEvent(601, 91303, false);  // own object, group 2
  storeEvent(601, 94013, false);  // own object, group 3
  storeEvent(602, 91301, true);   // someone else's object

  struct Case { const char* name; TFeedUser user; qint64 shown; qint64 alarmObjects; };
  TFeedUser admin; admin.admin = true;
  TFeedUser all; all.canSeeAllObj = true; all.events = true;
  TFeedUser scoped; scoped.id = 7; scoped.events = true;
  TFeedUser critical; critical.id = 7;
  // Four events in total: three are on 601, which user 7 sees; without events only groups 1 and 2
  // count, giving 2. alarmObjects counts the objects with an alarm within reach.
  const Case kCases[] = {
      {"admin sees everything", admin, 4, 0 /* counters go by can_see_all_obj alone */},
      {"can_see_all_obj", all, 4, 2},
      {"own objects", scoped, 3, 1},
      {"own objects, critical groups only", critical, 2, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TFeedPoller poll;
    TPollOutcome t = poll.tick(db->conn(), c.user);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(poll.shownCount(), c.shown);
    // Preset to -1 so that an output left untouched fails the comparison.
    qint64 objects = -1;
    ASSERT_TRUE(ReadAlarmObjects(db->conn(), c.user, &objects));
    EXPECT_EQ(objects, c.alarmObjects);
  }
}

TEST_F(FeedPollTest, AlarmsPerDayCountsShownArchiveEventsOfTheLastDay) {
  storeEvent(601, 91301, true);
  storeEvent(602, 91301, true);
  // This arc row is two days old, so it falls outside the last day: the total is 2, and 1 for user
  // 7.
  db->conn().exec(QStringLiteral("insert into arc(id_sgn,id_mes,id_obj,sdate,id_pr) values(NULL,91301,601,now() - interval 2 day,1)"));
  TFeedUser all; all.canSeeAllObj = true;
  TFeedUser scoped; scoped.id = 7;
  qint64 v = -1;
  ASSERT_TRUE(ReadAlarmsPerDay(db->conn(), all, QDateTime::currentDateTime(), &v));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(ReadAlarmsPerDay(db->conn(), scoped, QDateTime::currentDateTime(), &v));
  EXPECT_EQ(v, 1);
}

TEST(ServerSilenceTest, WarningOnlyPastTheTimeout) {
  struct Case { int timeout; qint64 silent; bool warns; };
  // A zero or negative timeout never warns; otherwise a warning needs silence strictly longer than
  // the timeout, so 60 does not warn and 61 does.
  const Case kCases[] = {{0, 10000, false}, {60, 60, false}, {60, 61, true}, {-5, 100, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.silent);
    EXPECT_EQ(!ServerSilenceWarning(c.timeout, c.silent).isEmpty(), c.warns);
  }
  EXPECT_EQ(ServerSilenceWarning(60, 61),
            QStringLiteral("Нет связи с сервером 61 секунд!\r\nПерезагрузите компьютер!"));
}

TEST_F(FeedPollTest, ServerCheckReadsTheHeartbeatRow) {
  TDBConnection& c = db->conn();
  // The d1 of obj 9999 serves as the heartbeat time; here it is set 300 seconds back.
  ASSERT_TRUE(c.exec(QStringLiteral("update obj set d1=:d where id=9999"),
                     {{"d", QDateTime::currentDateTime().addSecs(-300)}}));
  const TServerCheck stale = CheckServerHeartbeat(c, QDateTime::currentDateTime(), 60);
  EXPECT_FALSE(stale.dbError);
  // 299 leaves room for a second passing between setting d1 and the check.
  EXPECT_GE(stale.silentSeconds, 299);
  EXPECT_TRUE(stale.warning.startsWith(QStringLiteral("Нет связи с сервером ")));
  // A zero timeout gives no warning, however old the heartbeat is.
  EXPECT_TRUE(CheckServerHeartbeat(c, QDateTime::currentDateTime(), 0).warning.isEmpty());
}

}  // namespace
