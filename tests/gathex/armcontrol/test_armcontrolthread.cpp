#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include "gathex/armcontrol/armcontrol.h"
#include "gathex/armcontrol/armcontrolthread.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/intakepartition.h"
#include "gathex/armcontrol/schedulemap.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"

namespace {

std::atomic<qint64> g_now{0};

bool waitCount(TestDatabase& db, const QString& sql, qint64 expected) {
  for (int i = 0; i < 250; ++i) {
    if (db.scalar(sql) == expected) return true;
    QThread::msleep(20);
  }
  return false;
}

}  // namespace

// The thread over a real database: schedules and bound partitions read at start, alarms stored
// through the intake, the early-disarm alarm raised from the intake's partition routines.
TEST(ArmControlThread, RaisesTheAlarmsOfItsSchedules) {
  TestDatabase db("armctl");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  QTemporaryDir logs;
  TDBManager readers(4, DummyLogger(), db.params());
  const QDateTime now(QDate(2024, 1, 1), QTime(12, 0, 5));  // a Monday
  g_now = now.toMSecsSinceEpoch();
  SetArmControlClock([] { return QDateTime::fromMSecsSinceEpoch(g_now.load()); });
  ArmControlMap().clear();
  ScheduleMap().clear();
  ArmControlEnabled = true;
  InstallArmControlListener();

  ASSERT_TRUE(addObjToDB(db.conn(), DummyLogger(), 100, true, "pw"));
  const QString sched =
      "insert into arm_schedules (id, mode, max_disarm_time, alarm_messages, matrix, deleted) values (:id, :mode, 30, :am, :m, :d)";
  struct Row {
    int id, mode, alarmMessages;
    QString matrix;
    int deleted = 0;
  };
  const Row kSchedules[] = {
      {1, 1, 1, ""},                   // overtime after 30 minutes
      {2, 3, 1, QString(335, '0')},    // malformed plan: never examined
      {3, 2, 4, ""},                   // bad alarm messages: never examined
      {4, 3, 1, ""},                   // empty plan: arming required at all times
      {5, 1, 1, "", 1},                // deleted by the operator: no longer watched
  };
  for (const Row& r : kSchedules)
    ASSERT_TRUE(db.conn().exec(sched, {{"id", r.id}, {"mode", r.mode}, {"am", r.alarmMessages}, {"m", r.matrix}, {"d", r.deleted}}));
  for (int n = 1; n <= 5; ++n)
    ASSERT_TRUE(db.conn().exec(
        "insert into razdel (id_obj, n, state, state_change_time, schedule_id) values (100, :n, 1, :t, :s)",
        {{"n", n}, {"t", now.addSecs(-31 * 60)}, {"s", n}}));

  TArmControlSettings s;
  s.pauseMs = 5;
  s.logDir = logs.path() + "/";
  s.readers = &readers;
  s.params = db.params();
  s.running = [] { return true; };
  ASSERT_TRUE(TArmControlThread::start(s));

  EXPECT_TRUE(waitCount(db, "select count(*) from sgn where id_obj=100 and id_mes=6581 and razdel=1 and PRIM='Время без охраны: 31 мин'", 1));
  EXPECT_TRUE(waitCount(db, "select count(*) from sgn where id_obj=100 and id_mes=6541 and razdel=4", 1));
  EXPECT_EQ(ScheduleMap().count(), 2);

  // Arming and disarming partition 4 through the intake: its plan forbids the disarm.
  ASSERT_TRUE(MySetPartitionArmed(db.conn(), DummyLogger(), 100, 4));
  ASSERT_TRUE(MySetPartitionDisarmed(db.conn(), DummyLogger(), 100, 4));
  EXPECT_TRUE(waitCount(db, "select count(*) from sgn where id_obj=100 and id_mes=4041 and razdel=4", 1));

  // Time goes on past the next half hour and the next reload: nothing is raised twice.
  for (int i = 0; i < 40; ++i) {
    g_now += 60 * 1000;
    QThread::msleep(15);
  }
  TArmControlThread::stop();
  EXPECT_EQ(db.scalar("select count(*) from sgn where id_mes=6581"), 1);
  EXPECT_EQ(db.scalar("select count(*) from sgn where id_mes=6541"), 1);
  EXPECT_EQ(db.scalar("select count(*) from sgn where id_mes=4041"), 1);
  EXPECT_EQ(db.scalar("select count(*) from sgn where razdel in (2, 3, 5)"), 0);
  SetArmControlClock({});
}
