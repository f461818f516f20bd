/*
 * Tests TArmSchedule's time rules and TArmControlMap's alarm raising without a database. A
 * schedule matrix is 336 characters, one per half hour of the week starting Monday 00:00 (7 × 48),
 * and the helper builds one allowing disarm on Monday from 08:00. The fixture binds partitions to
 * schedules through reload and collects raised alarms through the alarm sink. It drives
 * partitionChanged, checkNotArmed and checkOvertime with explicit times, checking which event
 * codes appear and that each is raised only once until the partition is armed and disarmed again.
 */
#include <gtest/gtest.h>

#include "gathex/armcontrol/armcontrol.h"
#include "gathex/armcontrol/schedulemap.h"

namespace {

// Monday 2024-01-01.
const QDate kMonday(2024, 1, 1);

// Half hours 16 to 47 of Monday are set, i.e. 08:00 up to midnight; every other day stays '0'.
QString mondayFromEight() {
  QString m(7 * 48, '0');
  for (int i = 16; i < 48; ++i) m[i] = '1';
  return m;
}

// Every schedule built here has a 30-minute disarm limit, a long-arm window from 1 to 10 January
// 2024 and the Monday-from-eight matrix; the caller picks id, mode and alarm setting.
TArmSchedule schedule(int id, int mode, int alarmMessages) {
  TArmSchedule s = TArmSchedule::newSchedule(QDateTime(kMonday, QTime(0, 0)));
  s.id = id;
  s.mode = mode;
  s.alarmMessages = alarmMessages;
  s.maxDisarmTime = 30;
  s.longArmStart = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
  s.longArmStop = QDateTime(QDate(2024, 1, 10), QTime(0, 0));
  s.matrix = mondayFromEight();
  return s;
}

}  // namespace

TEST(ArmSchedule, DisarmAllowedAndArmingRequiredByMode) {
  TArmSchedule weekly = schedule(1, 3, 1);
  TArmSchedule empty = schedule(2, 3, 1);
  empty.matrix.clear();
  const TArmSchedule longArm = schedule(3, 2, 1);
  const TArmSchedule limited = schedule(4, 1, 1);
  const QDateTime stop(QDate(2024, 1, 10), QTime(0, 0));
  struct Case {
    const char* name;
    const TArmSchedule* s;
    QDateTime t;
    bool disarmAllowed;
  };
  // Mode 3 follows the matrix and an empty matrix never allows disarm; mode 2 forbids it from the
  // window's start through its stop inclusive; mode 1 allows it at any time.
  const Case kCases[] = {
      {"weekly, Monday 07:59", &weekly, QDateTime(kMonday, QTime(7, 59)), false},
      {"weekly, Monday 08:00", &weekly, QDateTime(kMonday, QTime(8, 0)), true},
      {"weekly, Monday 23:59", &weekly, QDateTime(kMonday, QTime(23, 59)), true},
      {"weekly, Tuesday 12:00", &weekly, QDateTime(kMonday.addDays(1), QTime(12, 0)), false},
      {"weekly, empty plan", &empty, QDateTime(kMonday, QTime(12, 0)), false},
      {"long arm, at the stop", &longArm, stop, false},
      {"long arm, a second later", &longArm, stop.addSecs(1), true},
      {"long arm, before the start", &longArm, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), true},
      {"limited", &limited, QDateTime(kMonday, QTime(3, 0)), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s->disarmAllowed(c.t), c.disarmAllowed);
    // armingRequired is the negation of disarmAllowed except in mode 1, which never requires
    // arming.
    EXPECT_EQ(c.s->armingRequired(c.t), c.s->mode != 1 && !c.disarmAllowed);
  }
}

TEST(ArmSchedule, MatrixTextMustBeEmptyOr336Bits) {
  EXPECT_TRUE(TArmSchedule::validMatrix(""));
  EXPECT_TRUE(TArmSchedule::validMatrix(QString(336, '1')));
  EXPECT_FALSE(TArmSchedule::validMatrix(QString(335, '0')));
  EXPECT_FALSE(TArmSchedule::validMatrix(QString(335, '0') + "2"));
  EXPECT_EQ(TArmSchedule::newSchedule(QDateTime::currentDateTime()).matrix, QString(336, '0'));
}

class ArmControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every raised alarm is appended to the list, so tests read the codes in raising order.
    map.setAlarmSink([this](const TArmAlarm& a) { alarms.append(a); });
  }
  // Appends to the rows kept so far and reloads with all of them, so earlier bindings stay bound.
  void bind(int object, int partition, int scheduleId, bool armed, const QDateTime& changed) {
    rows.append({object, partition, armed, changed, scheduleId, false, false, false});
    map.reload(rows);
  }
  QList<int> codes() const {
    QList<int> c;
    for (const TArmAlarm& a : alarms) c << a.eventCode();
    return c;
  }
  TScheduleMap schedules;
  TArmControlMap map{schedules};
  QList<TArmControlPart> rows;
  QList<TArmAlarm> alarms;
};

// A disarm in the required period, then the half-hour checks, then the ten-second checks.
TEST_F(ArmControl, EachModeAndAlarmSettingRaisesItsAlarmsOncePerPeriod) {
  struct Case {
    int mode;
    int alarmMessages;
    QList<int> afterDisarm;   // alarms of the early disarm
    QList<int> afterChecks;   // alarms of a partition found disarmed (not-armed / overtime)
  };
  // Alarm setting 2 drops the early-disarm alarm of modes 2 and 3, setting 3 drops their check
  // alarm, and mode 1 raises only its overtime code whatever the setting.
  const Case kCases[] = {
      {1, 1, {}, {658}}, {1, 2, {}, {658}}, {1, 3, {}, {658}},
      {2, 1, {404}, {654}}, {2, 2, {}, {654}}, {2, 3, {404}, {}},
      {3, 1, {404}, {654}}, {3, 2, {}, {654}}, {3, 3, {404}, {}},
  };
  const QDateTime monday0700(kMonday, QTime(7, 0));
  for (const Case& c : kCases) {
    SCOPED_TRACE(QString("mode %1, alarm messages %2").arg(c.mode).arg(c.alarmMessages).toStdString());
    rows.clear();
    alarms.clear();
    schedules.replaceAll({schedule(7, c.mode, c.alarmMessages)});
    // Partition 1 is disarmed early; partition 2 was found disarmed at the reload.
    bind(100, 1, 7, true, monday0700.addSecs(-3600));
    bind(100, 2, 7, false, monday0700.addSecs(-3600));
    // Partition 1 is disarmed at 07:00 Monday, before the matrix allows it.
    map.partitionChanged(100, 1, false, monday0700, monday0700);
    EXPECT_EQ(codes(), c.afterDisarm);
    alarms.clear();
    // Three rounds a minute apart: a second or third round must not raise the same alarm again.
    for (int i = 0; i < 3; ++i) {
      map.checkNotArmed(monday0700.addSecs(60 * i));
      map.checkOvertime(monday0700.addSecs(60 * i));
    }
    // Partition 2 raises its alarm once; partition 1 (already raised early) never a not-armed one.
    // Mode 1: only partition 2 has been disarmed for 30 minutes and more.
    EXPECT_EQ(codes(), c.afterChecks);
  }
}

TEST_F(ArmControl, OvertimeComesBackOnlyAfterArmAndDisarm) {
  schedules.replaceAll({schedule(7, 1, 1)});
  const QDateTime noon(kMonday, QTime(12, 0));
  bind(5, 1, 7, true, noon.addSecs(-60));
  map.partitionChanged(5, 1, false, noon, noon);
  // 29 min 50 s is under the 30-minute limit; the alarm comes at 30 min and not again at 31.
  map.checkOvertime(noon.addSecs(29 * 60 + 50));
  EXPECT_TRUE(alarms.isEmpty());
  map.checkOvertime(noon.addSecs(30 * 60));
  map.checkOvertime(noon.addSecs(31 * 60));
  ASSERT_EQ(alarms.size(), 1);
  EXPECT_EQ(alarms[0].minutes, 30);
  EXPECT_EQ(alarms[0].note(), "Время без охраны: 30 мин");
  EXPECT_EQ(alarms[0].logLine(), "overtime alarm in oid=5, part=1, disarm time=30, sid=7");
  // Arming at 40 min and disarming at 41 starts a new period; 71 min is 30 minutes after that
  // disarm, so a second alarm follows.
  map.partitionChanged(5, 1, true, noon.addSecs(40 * 60), noon.addSecs(40 * 60));
  map.partitionChanged(5, 1, false, noon.addSecs(41 * 60), noon.addSecs(41 * 60));
  map.checkOvertime(noon.addSecs(71 * 60));
  EXPECT_EQ(alarms.size(), 2);
}

TEST_F(ArmControl, ReloadKeepsWhatThePictureKnew) {
  schedules.replaceAll({schedule(7, 1, 1)});
  const QDateTime noon(kMonday, QTime(12, 0));
  bind(5, 1, 7, true, noon.addSecs(-600));
  map.partitionChanged(5, 1, false, noon, noon);
  map.checkOvertime(noon.addSecs(3600));
  ASSERT_EQ(alarms.size(), 1);
  // The reload reads the partition as the intake stored it; the picture keeps its raised flag.
  rows[0].armed = false;
  rows[0].changed = noon.addSecs(-5);
  map.reload(rows);
  const std::optional<TArmControlPart> p = map.find(5, 1);
  ASSERT_TRUE(p.has_value());
  EXPECT_FALSE(p->armed);
  EXPECT_EQ(p->changed, noon);
  EXPECT_TRUE(p->overtimeRaised);
  map.checkOvertime(noon.addSecs(3700));
  EXPECT_EQ(alarms.size(), 1);
  // Unbound partitions leave the picture; notifications about them change nothing.
  map.reload({});
  EXPECT_FALSE(map.find(5, 1).has_value());
  map.partitionChanged(5, 1, false, noon, noon);
  EXPECT_EQ(alarms.size(), 1);
}

TEST_F(ArmControl, UnknownScheduleAndNoSinkRaiseNothing) {
  // Schedule 7 is not in the map, so the bound partition raises nothing.
  schedules.replaceAll({});
  const QDateTime t(kMonday, QTime(7, 0));
  bind(5, 1, 7, true, t);
  map.partitionChanged(5, 1, false, t, t);
  map.checkNotArmed(t);
  map.checkOvertime(t.addSecs(7200));
  EXPECT_TRUE(alarms.isEmpty());
  schedules.replaceAll({schedule(7, 3, 1)});
  // With no sink, the early disarm is still marked raised even though no alarm is delivered.
  map.setAlarmSink({});
  map.partitionChanged(5, 1, true, t, t);
  map.partitionChanged(5, 1, false, t, t);
  EXPECT_TRUE(alarms.isEmpty());
  EXPECT_TRUE(map.find(5, 1)->earlyDisarmRaised);
}
