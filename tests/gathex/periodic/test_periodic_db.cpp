/*
 * Tests the periodic jobs against a test database: deriving partition, zone and object state from
 * archived events; raising GPRS silence alarms from a list of due times; the overdue autotest
 * check; the uptime and autotest texts; and a TRegular thread running whole cycles. Fixture tests
 * install a partition listener in SetUp that records every arm and disarm notice, so a test can
 * check the notices next to the rows written. derive builds an event for object 1234 and passes it
 * to DeriveLiveState with the current time.
 */
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "gathex/periodic/autotest.h"
#include "gathex/intake/contactid.h"
#include "gathex/periodic/gprssilence.h"
#include "gathex/intake/intakepartition.h"
#include "gathex/periodic/livestate.h"
#include "gathex/periodic/regular.h"
#include "tests/gathex/intake/intakefixture.h"

namespace {

// One partition listener call, reduced to object, partition and the armed flag; the listener's
// time argument is dropped.
struct Notice {
  int object, partition;
  bool armed;
};

class PeriodicDb : public IntakeFixture {
 protected:
  void SetUp() override {
    IntakeFixture::SetUp();
    // The listener captures this; TearDown replaces it with an empty one so later calls never
    // reach a fixture that is gone.
    SetPartitionListener([this](int o, int p, bool armed, const QDateTime&) {
      m_notices.push_back({o, p, armed});
    });
  }
  void TearDown() override { SetPartitionListener({}); }

  // Defaults are partition 1, zone 3 and sgn id 77; the result is DeriveLiveState's own success
  // flag.
  bool derive(int messageId, int partition = 1, int zone = 3, int sgnId = 77) {
    TArcEvent ev;
    ev.sgnId = sgnId;
    ev.messageId = messageId;
    ev.objectId = 1234;
    ev.partition = partition;
    ev.zone = zone;
    return DeriveLiveState(m_db.conn(), log(), ev, QDateTime::currentDateTime());
  }
  qint64 partitionState(int n = 1) {
    return m_db.scalar(QStringLiteral("select state from razdel where id_obj=1234 and n=:n"),
                       {{QStringLiteral("n"), n}});
  }

  std::vector<Notice> m_notices;
};

// Partition states here are 1 (disarmed) and 3 (armed); 0 is a partition with no state yet, and it
// goes to 1 on a disarm and to 3 on an alarm.
TEST(PartitionState, NextStateFromQualifierAndGroup) {
  struct Case {
    int message, group, state, next;
  };
  const Case kCases[] = {
      {4011, 3, 3, 1}, {4011, 3, 0, 1},  // disarm
      {1301, 1, 1, 1}, {1301, 1, 3, 3}, {1301, 1, 0, 3},  // alarm keeps disarmed, arms others
      {4013, 3, 1, 3},  // arm
      {1303, 2, 3, 3}, {1303, 2, 1, 1}, {4012, 3, 1, 1},  // anything else leaves it
  };
  for (const Case& c : kCases) {
    // message * 100 + state names the row, e.g. 1301 from state 3 traces as 130103; every message
    // and state pair in the table is distinct.
    SCOPED_TRACE(c.message * 100 + c.state);
    EXPECT_EQ(NextPartitionState(c.message, c.group, c.state), c.next);
  }
}

TEST_F(PeriodicDb, AutotestAndMainsStateOnly) {
  ASSERT_TRUE(derive(3071));
  EXPECT_EQ(scalar("select atest_state from obj where id=1234"), 2);
  // The razdel, zone and history rows are emptied after the 3071 event, so the sum at the end
  // counts only rows written by 3011 and 3013.
  ASSERT_TRUE(exec("delete from razdel"));
  ASSERT_TRUE(exec("delete from zone"));
  ASSERT_TRUE(exec("delete from arming_history"));
  ASSERT_TRUE(derive(3011));
  EXPECT_EQ(scalar("select atest_state from obj where id=1234"), 1);
  EXPECT_EQ(scalar("select error_220v from obj where id=1234"), 1);
  ASSERT_TRUE(derive(3013));
  EXPECT_EQ(scalar("select error_220v from obj where id=1234"), 0);
  // Mains events leave partitions, zones and the arming history alone.
  EXPECT_EQ(scalar("select count(*) from razdel") + scalar("select count(*) from zone") +
                scalar("select count(*) from arming_history"),
            0);
}

TEST_F(PeriodicDb, AlarmInANewPartitionArmsItAndOpensHistory) {
  // Alarm 1301 in partition 2, zone 5, sgn id 501: the zone row keeps 501 as its alarm_id, and the
  // object's last state becomes armed (3).
  ASSERT_TRUE(derive(1301, 2, 5, 501));
  EXPECT_EQ(partitionState(2), 3);
  EXPECT_EQ(scalar("select count(*) from arming_history where object_id=1234 and part_num=2 and "
                   "armed=1 and message_id=1301 and `to` is null"),
            1);
  EXPECT_EQ(scalar("select count(*) from zone where id_obj=1234 and n_razdel=2 and n=5 and state=1 "
                   "and alarm_id=501"),
            1);
  EXPECT_EQ(scalar("select state from object_last_state where id_obj=1234"), 3);
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_TRUE(m_notices[0].armed);

  // A disarm puts the partition's zones back to normal and closes the history row.
  ASSERT_TRUE(derive(4011, 2, 15));
  // The disarm comes on zone 15, yet it resets the zones already in partition 2 and clears their
  // alarm_id.
  EXPECT_EQ(partitionState(2), 1);
  EXPECT_EQ(scalar("select count(*) from zone where id_obj=1234 and n_razdel=2 and state=3 and "
                   "alarm_id is null"),
            1);
  EXPECT_EQ(scalar("select count(*) from arming_history where `to` is not null"), 1);
  EXPECT_EQ(scalar("select state from object_last_state where id_obj=1234"), 1);
  // A restore of group 2 puts its zone to normal.
  ASSERT_TRUE(derive(1303, 2, 5));
  EXPECT_EQ(scalar("select state from zone where id_obj=1234 and n_razdel=2 and n=5"), 3);
}

// A partition in state 4 ignores both disarm and arm: no history row is written, yet the listener
// still gets both notices and the object's last state follows the arm (3).
TEST_F(PeriodicDb, PartitionInState4KeepsItButStillNotifies) {
  ASSERT_TRUE(exec("insert into razdel (id_obj, n, state) values (1234, 1, 4)"));
  ASSERT_TRUE(derive(4011));
  ASSERT_TRUE(derive(4013));
  EXPECT_EQ(partitionState(1), 4);
  EXPECT_EQ(scalar("select count(*) from arming_history"), 0);
  ASSERT_EQ(m_notices.size(), 2u);
  EXPECT_FALSE(m_notices[0].armed);
  EXPECT_TRUE(m_notices[1].armed);
  EXPECT_EQ(scalar("select state from object_last_state where id_obj=1234"), 3);
}

TEST_F(PeriodicDb, GprsSilenceAlarmOnceOrRepeated) {
  const QDateTime now = QDateTime::currentDateTime();
  // Object 1234 has been offline for 30 minutes with a 10-minute wait, so it is overdue; 10161
  // came online just now, so it is not.
  ASSERT_TRUE(exec("update obj set GPRS_TTW=10, d_online=now() - interval 30 minute where id=1234"));
  ASSERT_TRUE(exec("update obj set GPRS_TTW=10, d_online=now() where id=10161"));
  const qint64 alarms = 6571;
  auto stored = [&]() {
    return m_db.scalar(QStringLiteral("select count(*) from sgn where id_mes=:m and id_obj=1234"),
                       {{QStringLiteral("m"), alarms}});
  };
  // The same scenario runs with repeating off, then on. sgn is emptied at the start of each run so
  // that stored() starts at zero.
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "cbGPRS on" : "cbGPRS off");
    ASSERT_TRUE(exec("delete from sgn"));
    TGprsSilenceList list;
    list.add(1234, false, false, now.addSecs(-1));
    list.add(10161, false, false, now.addSecs(-1));   // back online meanwhile: no alarm
    list.add(2222, true, false, now.addSecs(-60));     // the control station's own entry
    list.add(3333, false, false, now.addSecs(600));    // not due yet
    ASSERT_TRUE(addAlarmsToDBfromList(m_db.conn(), log(), list, now, repeat));
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(scalar("select count(*) from sgn"), 1);
    EXPECT_TRUE(list.entry(2222).has_value());
    EXPECT_TRUE(list.entry(3333).has_value());
    // Without repeating, handled entries leave the list; with it, both 1234 and 10161 stay to be
    // checked again.
    EXPECT_EQ(list.entry(1234).has_value(), repeat);
    EXPECT_EQ(list.entry(10161).has_value(), repeat);
    // The next pass within two minutes stores nothing; after them only the repeating one does.
    ASSERT_TRUE(addAlarmsToDBfromList(m_db.conn(), log(), list, now.addSecs(60), repeat));
    EXPECT_EQ(stored(), 1);
    ASSERT_TRUE(addAlarmsToDBfromList(m_db.conn(), log(), list, now.addSecs(125), repeat));
    // At 125 s the repeating run stores a second alarm (2), while the non-repeating one no longer
    // has the entry (1).
    EXPECT_EQ(stored(), repeat ? 2 : 1);
  }
}

TEST_F(PeriodicDb, SilenceListLoadAndDisconnect) {
  const QDateTime now = QDateTime::currentDateTime();
  ASSERT_TRUE(exec("update obj set GPRS_TTW=5 where id=1234"));
  TGprsSilenceList list;
  ASSERT_TRUE(fillListWAlarms(m_db.conn(), log(), list, now));
  ASSERT_EQ(list.count(), 1);
  // A GPRS_TTW of 5 puts the entry due at now + 300 s, five minutes on.
  EXPECT_EQ(list.entry(1234)->due, now.addSecs(300));
  ASSERT_TRUE(AddGprsSilenceAfterDisconnect(m_db.conn(), log(), list, 10161, true, true, now));
  EXPECT_EQ(list.count(), 1);  // no GPRS wait: not watched
  ASSERT_TRUE(AddGprsSilenceAfterDisconnect(m_db.conn(), log(), list, 1234, true, true, now));
  EXPECT_TRUE(list.entry(1234)->active);
  // The entry is due at now + 300 s, so a reading at now + 301 s returns it.
  EXPECT_EQ(list.dueActive(now.addSecs(301)), QList<int>{1234});
  TDateTimeClass taken;
  EXPECT_TRUE(list.take(1234, &taken));
  EXPECT_TRUE(taken.lastTestPassed);
  // take removes the entry, so a second take of the same id finds nothing.
  EXPECT_FALSE(list.take(1234, &taken));
}

TEST_F(PeriodicDb, AutotestRaisesOverdueObjectsOnce) {
  // With a 1440-minute limit, a d5 two days old is overdue and a d5 of now is not.
  ASSERT_TRUE(exec("update obj set id_avt=1, d5=now() - interval 2 day, id_cnt=1 where id=1234"));
  ASSERT_TRUE(exec("update obj set id_avt=1, d5=now() where id=10161"));
  std::vector<int> marked;
  auto mark = [&](int id) { marked.push_back(id); };
  ASSERT_TRUE(MyTestAutoTest(m_db.conn(), log(), 1440, QDateTime::currentDateTime(), mark));
  EXPECT_EQ(marked, std::vector<int>{1234});
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=1234 and id_mes=3071"), 1);
  // Storing the autotest alarm also raised id_cnt from 1 to 2.
  EXPECT_EQ(scalar("select id_cnt from obj where id=1234"), 2);
  // The stored alarm moved d5: the next check finds nothing.
  ASSERT_TRUE(MyTestAutoTest(m_db.conn(), log(), 1440, QDateTime::currentDateTime(), mark));
  EXPECT_EQ(marked.size(), 1u);
}

TEST(PeriodicTexts, UptimeAndAutotestObject) {
  struct Case {
    qint64 seconds;
    const char* text;
  };
  // 93784 s = 86400 + 2·3600 + 3·60 + 4, which gives one day and 02:03:04; whole days take the
  // prefix and the rest stays as hh:mm:ss.
  const Case kCases[] = {{59, "00:00:59"}, {93784, "1д 02:03:04"}, {86400, "1д 00:00:00"},
                         {3599, "00:59:59"}, {10 * 86400 + 3600, "10д 01:00:00"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(FormatUptime(c.seconds), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(AutotestObjectText(12345), QStringLiteral("12345 (0x0929)"));
  EXPECT_EQ(AutotestObjectText(42), QStringLiteral("42 (0x42)"));
}

TEST_F(PeriodicDb, PeriodicThreadRunsItsCycle) {
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(exec("insert into sgn (id_mes, id_obj, razdel, zona) values (3071, 1234, 1, 1)"));
  ASSERT_TRUE(exec("update obj set d1='2006-01-01' where id=9999"));
  ASSERT_TRUE(exec("update obj set GPRS_TTW=1, d_online='2006-01-01' where id=1234"));
  TRegularSettings s;
  s.db = m_db.params();
  s.pacingPauseMs = 10;
  // A clock that moves half a minute at every reading: the object loaded into the silence
  // list at start comes due within the first cycle.
  const QDateTime base = QDateTime::currentDateTime();
  auto readings = std::make_shared<std::atomic<int>>(0);
  // Reading k returns base + 30·k seconds. The counter sits in a shared atomic so every copy of
  // the lambda moves the same clock, from whichever thread reads it.
  s.clock = [base, readings]() { return base.addSecs(30LL * (*readings)++); };
  TRegularHooks hooks;
  hooks.supervision = [](TLogger&) {
    // The supervision hook reports COM7 as hung on every cycle, so two cycles give at least two
    // 999501 rows.
    return QVector<TSupervisionEvent>{{QStringLiteral("COM7"), kWorkerHung}};
  };
  TGprsSilenceList list;
  TRegular regular(s, hooks, list);
  regular.start();
  // The wait is bounded at 1000 × 20 ms, about 20 s, for two cycles.
  for (int i = 0; i < 1000 && regular.cycles() < 2; ++i) QThread::msleep(20);
  regular.stop();
  ASSERT_GE(regular.cycles(), 2);
  EXPECT_EQ(scalar("select count(*) from obj where id=9999 and d1 > '2020-01-01'"), 1);
  EXPECT_GE(scalar("select count(*) from arc where id_mes=999501 and comn='COM7'"), 2);
  EXPECT_EQ(scalar("select count(*) from arc where id_mes=6571 and id_obj=1234"), 1);
  EXPECT_EQ(scalar("select count(*) from arc where id_mes=3071"), 3);
  EXPECT_EQ(scalar("select atest_state from obj where id=1234"), 1);  // the 6571 came after
  // Every sgn row has its copy in arc: the cycle's archive copy left nothing behind.
  EXPECT_EQ(scalar("select count(*) from sgn s left join arc a on a.id_sgn=s.id where a.id is null"), 0);
}

}  // namespace
