// Object control of GPRS objects (type 23) against the modem simulator and a real database: due
// entries of the GPRS-silence list are called earliest first, a lost object raises one alarm, and
// the list is rebuilt at start from the objects' last GPRS contact.
#include <iostream>
#include <set>

#include "gathex/periodic/gprssilence.h"
#include "gathex/serial/objectcontrol2.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

// Pads the id to four digits, so 70 gives "+79160000070".
QString simOf(int id) { return QStringLiteral("+7916000%1").arg(id, 4, 10, QLatin1Char('0')); }

class ObjectControl2Test : public StationFixture {
 protected:
  // Created on first use and shared by every test in this fixture.
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_objectcontrol2"));
    return d;
  }
  // Resets GPRS_TTW on all objects and recreates objects 70 to 72 under observer 1, each with its
  // own number from simOf.
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(m_modem.ok());
    for (const char* sql : {"delete from sgn", "delete from arc", "delete from opr",
                            "update mes set ID_GEN=1, ID_CONVERT=1", "update obj set GPRS_TTW = 0",
                            "delete from obj where id in (70, 71, 72, 73)"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
    for (int id : {70, 71, 72})
      ASSERT_TRUE(db().conn().exec(
          QStringLiteral("insert into obj (id, obj, id_obs, d5, s17) values (:id, 'GPRS', 1, '2006-01-01', :sim)"),
          {{QStringLiteral("id"), id}, {QStringLiteral("sim"), simOf(id)}}));
  }
  void TearDown() override { stop(); }
  // Terminates the station and waits until it finishes before reset. Without a station it returns
  // at once. On a failure it dumps the log.
  void stop() {
    if (!m_station) return;
    if (HasFailure()) std::cerr << log().toStdString() << std::endl;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  // The station works on the fixture's m_list through a pointer. It asks m_online whether an
  // object is connected, so a test can change either one while the station runs.
  void start() {
    TStationSettings s = settingsFor(23, m_modem.path());
    m_modem.sim().clearRecord();
    m_station = std::make_unique<TObjectControl2>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setModemTimings(FastModemTimings());
    m_station->setList(&m_list);
    m_station->setConnectedCheck([this](int id) { return m_online.count(id) > 0; });
    TTestCallTimings call;
    call.polls = 5;
    call.pollMs = 300;
    call.pollPauseMs = 10;
    call.dialMs = 300;
    call.ceerMs = 300;
    m_station->setControlTimings(call, 100, 20);
    m_logName = m_station->logFileName();
    // The log file outlives a station: earlier cases' lines stay in it.
    m_logOffset = log().size();
    m_station->start();
  }
  // Counts sgn rows of one object with one message id.
  int events(int id, int message) {
    return db().scalar(QStringLiteral("select count(*) from sgn where id_obj = %1 and id_mes = %2").arg(id).arg(message));
  }
  QString log() { return fileText(m_logName); }
  // Only the part of the log written since this start.
  QString logOfThisRun() { return log().mid(m_logOffset); }

  ModemSimScope m_modem;
  std::unique_ptr<TObjectControl2> m_station;
  qsizetype m_logOffset = 0;
  // TearDown resets m_station before these members are destroyed, so the station never outlives
  // the list and the set it points to.
  TGprsSilenceList m_list;
  std::set<int> m_online;
  QString m_logName;
};

// 70 came due ten minutes ago, 71 five minutes ago, and 72 is due in an hour. The dial order 70
// then 71 shows that due entries are taken earliest first.
TEST_F(ObjectControl2Test, DueEntriesEarliestFirstAndTheOthersLeftAlone) {
  const QDateTime now = QDateTime::currentDateTime();
  m_list.add(71, true, true, now.addSecs(-300));
  m_list.add(70, true, true, now.addSecs(-600));
  m_list.add(72, true, true, now.addSecs(3600));   // not yet due
  m_modem.sim().setCalledSim(TModemSim::CalledSim::Answers, 1);
  start();
  ASSERT_TRUE(WaitUntil([&] { return log().count(QStringLiteral("Успешно протестировали объект")) >= 2; }));
  stop();
  EXPECT_EQ(m_modem.sim().dialled(), QStringList({simOf(70), simOf(71)}));
  // Both back for a re-test after the period, still belonging to the station; 72 untouched.
  for (int id : {70, 71}) {
    SCOPED_TRACE(id);
    const auto e = m_list.entry(id);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->active);
    EXPECT_TRUE(e->lastTestPassed);
    // A passing test puts the entry back with a due time more than fifty minutes later.
    EXPECT_GT(e->due, now.addSecs(50 * 60));
    EXPECT_EQ(events(id, 3553), 1);  // a successful test stores the restore
  }
  // The entry that was not due keeps its due time exactly.
  EXPECT_EQ(m_list.entry(72)->due, now.addSecs(3600));
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from opr where id_obj = 70 and id_rez = 12")), 1);
}

// An alarm 3551 is raised only when the previous test passed and this one fails. A rejected call
// counts as a pass and stores 3553. A failing object is dialled three times, a passing one once.
TEST_F(ObjectControl2Test, LostObjectRaisesOneAlarm) {
  struct Case {
    const char* name;
    TModemSim::CalledSim sim;
    bool lastPassed;
    int alarms, restores;
    bool nowPassed;
  };
  const Case kCases[] = {
      {"was reachable, now fails", TModemSim::CalledSim::NoAnswer, true, 1, 0, false},
      {"failed before, fails again", TModemSim::CalledSim::NoAnswer, false, 0, 0, false},
      {"rejects: a sign of life", TModemSim::CalledSim::Rejects, false, 0, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    m_list.clear();
    // Due one second ago, so the station tests it at once.
    m_list.add(70, true, c.lastPassed, QDateTime::currentDateTime().addSecs(-1));
    m_modem.sim().setCalledSim(c.sim, 1);
    start();
    const QString done = c.nowPassed ? QStringLiteral("Успешно протестировали объект")
                                     : QStringLiteral("Объект не прошел тест");
    // Also waits until 70 is in the list again, so the lastTestPassed checked below is the new
    // outcome.
    ASSERT_TRUE(WaitUntil([&] { return logOfThisRun().contains(done) && m_list.entry(70).has_value(); }));
    stop();
    EXPECT_EQ(events(70, 3551), c.alarms);
    EXPECT_EQ(events(70, 3553), c.restores);
    EXPECT_EQ(m_list.entry(70)->lastTestPassed, c.nowPassed);
    EXPECT_EQ(m_modem.sim().dialled().size(), c.nowPassed ? 1 : 3);
  }
}

// Four failures in a row, each brought due again by the test. Only the first one follows a pass,
// so exactly one alarm is raised.
TEST_F(ObjectControl2Test, RepeatedFailuresRaiseNoFurtherAlarm) {
  m_list.add(70, true, true, QDateTime::currentDateTime().addSecs(-1));
  m_modem.sim().setCalledSim(TModemSim::CalledSim::NoAnswer, 1);
  start();
  for (int test = 1; test <= 4; ++test) {
    SCOPED_TRACE(test);
    ASSERT_TRUE(WaitUntil([&] {
      return log().count(QStringLiteral("Объект не прошел тест")) >= test && m_list.entry(70).has_value();
    }));
    // The re-test period is minutes long: bring the next one forward.
    const auto e = m_list.entry(70);
    EXPECT_FALSE(e->lastTestPassed);
    // Re-adding the same id with the entry's own flags and a past due time makes the next test
    // start at once.
    m_list.add(70, true, e->lastTestPassed, QDateTime::currentDateTime().addSecs(-1));
  }
  stop();
  EXPECT_EQ(events(70, 3551), 1);  // the loss, once
}

// The object fails all three dials but reports as connected through m_online. Its entry is
// dropped, and no alarm is stored.
TEST_F(ObjectControl2Test, ObjectBackOnlineMeanwhileIsNotListedAgain) {
  m_list.add(70, true, true, QDateTime::currentDateTime().addSecs(-1));
  m_online.insert(70);  // connected again while it was being called
  m_modem.sim().setCalledSim(TModemSim::CalledSim::NoAnswer, 1);
  start();
  ASSERT_TRUE(WaitUntil([&] { return log().count(QStringLiteral("END: getVistrelAlarm")) >= 2; }));
  stop();
  EXPECT_EQ(m_modem.sim().dialled().size(), 3);
  EXPECT_FALSE(m_list.entry(70).has_value());
  EXPECT_EQ(events(70, 3551), 0);
}

// Each entry's due time is d_online plus GPRS_TTW minutes: 10:00 plus 10 gives 10:10. A connected
// object (70) and one under another observer (72) are left out.
TEST_F(ObjectControl2Test, ListIsRebuiltFromTheLastGprsContact) {
  ASSERT_TRUE(db().conn().exec(QStringLiteral(
      "update obj set GPRS_TTW = 10, d_online = '2024-05-01 10:00:00' where id in (70, 71, 72)")));
  ASSERT_TRUE(db().conn().exec(QStringLiteral("update obj set id_obs = 2 where id = 72")));
  // The rebuild replaces this inactive entry with an active one timed from d_online.
  m_list.add(71, false, false, QDateTime::currentDateTime().addSecs(600));  // the periodic thread's
  const std::set<int> online{70};
  ASSERT_TRUE(RebuildGprsControlList(db().conn(), DummyLogger(), m_list,
                                     [&](int id) { return online.count(id) > 0; }, QDateTime::currentDateTime()));
  EXPECT_FALSE(m_list.entry(70).has_value());  // connected now
  ASSERT_TRUE(m_list.entry(71).has_value());
  EXPECT_TRUE(m_list.entry(71)->active);
  EXPECT_EQ(m_list.entry(71)->due, QDateTime(QDate(2024, 5, 1), QTime(10, 10)));
  EXPECT_FALSE(m_list.entry(72).has_value());  // not under observation
}

}  // namespace
