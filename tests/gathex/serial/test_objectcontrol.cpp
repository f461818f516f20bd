// Object control by test calls (type 8) against the modem simulator playing the called SIM
// cards, and a real database: every step journalled in opr, unreachable objects taken out of
// control with event 355.
#include <iostream>

#include "gathex/serial/objectcontrol.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

const QString kSim = QStringLiteral("+79160000060");  // s17 of object 60

// Shares one database and one modem simulator across its tests. Each test starts a TObjectControl
// station of type 8 and reads back both the station's log file and the opr journal.
class ObjectControlTest : public StationFixture {
 protected:
  // A function-local static, created on first use and kept for every test in the fixture.
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_objectcontrol"));
    return d;
  }
  // Empties sgn, arc and opr, resets the mes flags, and recreates object 60 in control group 1
  // with kSim as its number. Its d5 is old enough that a passing test must move it forward.
  // OutcomesOfTheTest calls this again for each row.
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(m_modem.ok());
    for (const char* sql : {"delete from sgn", "delete from arc", "delete from opr", "update mes set ID_GEN=1, ID_CONVERT=1",
                            "delete from obj where id in (60, 61)",
                            "insert into obj (id, obj, id_obs, id_cnt, control_group, d5, s17) values "
                            "(60, 'Склад', 1, 1, 1, '2006-01-01', '+79160000060')"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
  }
  void TearDown() override { stop(); }
  // Does nothing when no station is running, so TearDown after an explicit stop() has no effect.
  // The station is terminated and waited on until it finishes before it is reset. On a failure the
  // whole log goes to stderr.
  void stop() {
    if (!m_station) return;
    if (HasFailure()) std::cerr << log().toStdString() << std::endl;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  // The group argument goes into ControlGroup. Object 60 is in group 1, so any other number
  // selects an empty group.
  void start(int group = 1) {
    TStationSettings s = settingsFor(8, m_modem.path());
    s.values.setText(QStringLiteral("ControlGroup"), QString::number(group));
    m_modem.sim().clearRecord();
    m_station = std::make_unique<TObjectControl>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setModemTimings(FastModemTimings());
    // Short timings keep a full test within seconds: six CLCC polls of 300 ms each, with 10 ms
    // pauses between them.
    TTestCallTimings call;
    call.polls = 6;
    call.pollMs = 300;
    call.pollPauseMs = 10;
    call.dialMs = 300;
    call.ceerMs = 300;
    m_station->setControlTimings(call, 200, 100);
    m_station->setAttemptPauseMs(20);
    // The name is read before start, so the log can still be read after stop() has reset the
    // station.
    m_logName = m_station->logFileName();
    // The log file outlives a station: earlier cases' lines stay in it.
    m_logOffset = log().size();
    m_station->start();
  }
  // id_rez values of object 60 in the order they were written, by ascending id.
  QList<int> journal() {
    QList<int> out;
    TIterator it;
    if (db().conn().open(QStringLiteral("select id_rez from opr where id_obj = 60 order by id"), {}, &it))
      while (it.next()) out << it.getInt(QStringLiteral("id_rez"));
    return out;
  }
  QString log() { return fileText(m_logName); }
  // Only the text written since start() recorded m_logOffset.
  QString logOfThisRun() { return log().mid(m_logOffset); }

  ModemSimScope m_modem;
  std::unique_ptr<TObjectControl> m_station;
  QString m_logName;  // kept after the station ended
  qsizetype m_logOffset = 0;
};

TEST_F(ObjectControlTest, OutcomesOfTheTest) {
  struct Case {
    const char* name;
    TModemSim::CalledSim sim;
    bool dialRefused;
    QList<int> journal;   // the first test's rows
    int idCnt;            // afterwards
    int alarms;           // event 355 rows of the object
    const char* logLine;
  };
  // The full rows expected from a failing test. They are compared as they stand.
  const QList<int> noAnswer{12, 15, 15, 15, 15, 15, 16};
  const QList<int> refused{12, 13, 13, 13, 13, 13, 16};
  const Case kCases[] = {
      {"answers", TModemSim::CalledSim::Answers, false, {12, 3}, 1, 0, "Успешно протестировали объект"},
      {"rejects without a connection", TModemSim::CalledSim::Rejects, false, {12, 2}, 1, 0,
       "Успешно протестировали объект"},
      {"never picks up", TModemSim::CalledSim::NoAnswer, false, noAnswer, 2, 1, "Объект не прошел тест"},
      {"dial refused", TModemSim::CalledSim::Answers, true, refused, 2, 1, "Объект не прошел тест"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows run inside one test, so SetUp is called again to restore the tables.
    SetUp();
    m_modem.sim().setCalledSim(c.sim, 2);
    // Refuses the next five ATD commands. Those five refusals line up with the five middle entries
    // of refused.
    if (c.dialRefused) m_modem.sim().failNext("ATD", 5);
    start();
    // The log line can appear before the journal rows are committed, so the test waits for both.
    ASSERT_TRUE(WaitUntil([&] { return logOfThisRun().contains(QString::fromUtf8(c.logLine)); }));
    ASSERT_TRUE(WaitUntil([&] { return journal().size() >= c.journal.size(); }));
    stop();
    // Later tests add rows, so only the first test's prefix is compared.
    EXPECT_EQ(journal().mid(0, c.journal.size()), c.journal);
    if (c.sim == TModemSim::CalledSim::Rejects)
      EXPECT_TRUE(logOfThisRun().contains(QStringLiteral("От объекта получен сигнал отмены связи")));
    EXPECT_EQ(db().scalar(QStringLiteral("select id_cnt from obj where id = 60")), c.idCnt);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sgn where id_obj = 60 and id_mes = 3551")), c.alarms);
    // Only a passing object has its d5 moved forward.
    if (c.idCnt == 1)
      EXPECT_GT(db().scalar(QStringLiteral("select count(*) from obj where id = 60 and d5 > '2020-01-01'")), 0);
  }
}

TEST_F(ObjectControlTest, AnsweredAtTheFirstActivePoll) {
  // With 3 here, the simulator reports ringing at three polls and the call active at the fourth,
  // as the command check below shows.
  m_modem.sim().setCalledSim(TModemSim::CalledSim::Answers, 3);
  start();
  ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("Успешно протестировали объект")); }));
  stop();
  // Three polls while it rang, the fourth saw it active; then the hang-up.
  const QStringList commands = m_modem.sim().commands();
  // The dial has the form "ATD <number>;". The five commands after it are the polls and the
  // hang-up.
  const int dial = commands.indexOf(QStringLiteral("ATD ") + kSim + QLatin1Char(';'));
  ASSERT_GE(dial, 0);
  EXPECT_EQ(commands.mid(dial + 1, 5),
            QStringList({"AT+CLCC", "AT+CLCC", "AT+CLCC", "AT+CLCC", "ATH"}));
  EXPECT_TRUE(log().contains(QStringLiteral("Установлено соединение с объектом (")));
}

// Group 7 holds no objects. The message must appear on at least three passes and nothing may be
// dialled.
TEST_F(ObjectControlTest, EmptyGroupIsReportedEachPass) {
  start(7);
  EXPECT_TRUE(WaitUntil(
      [&] { return log().count(QStringLiteral("Нет доступных объектов для тестирования")) >= 3; }));
  EXPECT_TRUE(m_modem.sim().dialled().isEmpty());
}

// Object 61 has an empty s17 and an earlier d5. It is still reported by its id padded to four
// digits, and object 60's number is the first one dialled.
TEST_F(ObjectControlTest, ObjectWithoutNumberGoesLast) {
  ASSERT_TRUE(db().conn().exec(QStringLiteral(
      "insert into obj (id, obj, id_obs, id_cnt, control_group, d5, s17) values (61, 'Без SIM', 1, 1, 1, "
      "'2005-01-01', '')")));
  m_modem.sim().setCalledSim(TModemSim::CalledSim::Answers, 1);
  start();
  ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("Успешно протестировали объект")); }));
  EXPECT_TRUE(log().contains(QStringLiteral("Не задан телефонный номер для тестируемого объекта 0061")));
  EXPECT_EQ(m_modem.sim().dialled().value(0), kSim);
}

}  // namespace
