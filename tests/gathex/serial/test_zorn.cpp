// The caller-ID modem station against the modem simulator and a real database: the caller's
// object gets its event, the call is answered (or not) and hung up.
#include <iostream>

#include "gathex/serial/zorn.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"
#include "tests/support/refusedinserts.h"

namespace {

// The number SetUp stores in s17 of object 50, so a call from it is matched to that object; any
// other number in these tests has no object.
const QString kKnown = QStringLiteral("+79161234567");  // s17 of object 50

// One sgn row as rowsAfter reads it back: message, object, the caller's phone and str1.
struct Row {
  int idMes = 0;
  int idObj = 0;
  QString phone;
  QString str1;
};

// The number is taken from the sixth field of the +CLCC line and the mode from the fourth, even
// after an echoed command. A reply without a +CLCC line fails. A line too short to hold those
// fields still succeeds, with both left empty.
TEST(ClccAnswer, NumberAndMode) {
  struct Case {
    QByteArray reply;
    bool ok;
    QString number, mode;
  };
  const Case kCases[] = {
      {"AT+CLCC\r\r\n+CLCC: 1,1,4,0,0,\"+79161234567\",145\r\n\r\nOK\r\n", true, "+79161234567", "0"},
      {"\r\n+CLCC: 1,1,4,1,0,\"84951234567\",129\r\nOK", true, "84951234567", "1"},
      {"\r\n+CLCC: 1,1,4,9,0,\"\",128\r\nOK", true, "", "9"},
      {"\r\n+CLCC: 1,1\r\nOK", true, "", ""},
      {"\r\nOK\r\n", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply.toStdString());
    QString number, mode;
    // In the failing case number and mode must also come back empty, so the parser may not leave
    // partial values behind.
    EXPECT_EQ(ParseClcc(c.reply, &number, &mode), c.ok);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(mode, c.mode);
  }
}

class ZornStationTest : public StationFixture {
 protected:
  // One database per process, created on first use and shared by every test of the fixture. SetUp
  // clears its tables rather than recreating it.
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_zorn"));
    return d;
  }
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(m_modem.ok());
    // Emptying sgn and arc lets rowsAfter see only this test's events. Deleting object 50 before
    // inserting it lets SetUp run again on the same database.
    for (const char* sql : {"delete from sgn", "delete from arc", "update mes set ID_GEN=1, ID_CONVERT=1",
                            "delete from obj where id = 50",
                            "insert into obj (id, obj, id_obs, d5, s17) values (50, 'Склад', 1, '2006-01-01', "
                            "'+79161234567')"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
  }
  void TearDown() override { stop(); }
  // Returns at once when no station runs, so TearDown after a test that already called stop does
  // nothing. The wait for isFinished comes before reset, so the station is destroyed only after it
  // has ended.
  void stop() {
    if (!m_station) return;
    // With real timings the log is shown, to read how long a send or a call took.
    if (HasFailure() || qEnvironmentVariableIsSet("GX_MODEM_REAL_TIMINGS"))
      std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  // connect sets the mConnect check box, which decides whether a voice call is answered (see the
  // cases below). Clearing the simulator's record leaves in commands() only what this station
  // sends. Waiting for the log line that the port is open and the modem online keeps a ring from
  // arriving before the station listens.
  void start(bool connect) {
    TStationSettings s = settingsFor(7, m_modem.path());
    s.values.setChecked(QStringLiteral("mConnect"), connect);
    m_modem.sim().clearRecord();
    m_station = std::make_unique<TZorn>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setModemTimings(FastModemTimings());
    m_station->start();
    ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("COM порт открыт и модем в сети")); }));
  }
  // coalesce and max give 0 on an empty table, so rowsAfter always gets a usable lower bound.
  qint64 lastId() { return std::max<qint64>(0, db().scalar(QStringLiteral("select coalesce(max(id), 0) from sgn"))); }
  // Rows newer than id, in insertion order; the list is empty if the query does not open.
  QList<Row> rowsAfter(qint64 id) {
    QList<Row> rows;
    TIterator it;
    if (db().conn().open(QStringLiteral("select id_mes, id_obj, phone, str1 from sgn where id > :id order by id"),
                         {{QStringLiteral("id"), id}}, &it))
      while (it.next())
        rows << Row{it.getInt(QStringLiteral("id_mes")), it.getInt(QStringLiteral("id_obj")),
                    it.getString(QStringLiteral("phone")), it.getString(QStringLiteral("str1"))};
    return rows;
  }
  QString log() { return fileText(m_station->logFileName()); }

  ModemSimScope m_modem;
  std::unique_ptr<TZorn> m_station;
};

// Each case starts and stops its own station on the same simulator, so answers and hang-ups are
// read as differences from their values before the ring.
TEST_F(ZornStationTest, CallsGiveTheirEventsAndAreHungUp) {
  struct Case {
    const char* name;
    QString number;
    int mode;
    bool connect;
    bool answered;
    QList<QPair<int, int>> events;  // message, object
    const char* logLine;
  };
  // A known number gives the object 50 event whether or not the call is answered. Unknown and
  // withheld numbers both go to object 9999. A data call is refused even with connect on. The
  // phone column holds the number as rung, which is empty when withheld.
  const Case kCases[] = {
      {"known number, answered for a while", kKnown, TModemSim::Voice, true, true, {{999506, 9999}, {1201, 50}},
       "Входящий вызов с объекта из базы данных: 50"},
      {"known number, not answered", kKnown, TModemSim::Voice, false, false, {{999506, 9999}, {1201, 50}},
       "Входящий вызов с объекта из базы данных: 50"},
      {"unknown number", QStringLiteral("+79160000000"), TModemSim::Voice, true, true,
       {{999506, 9999}, {999509, 9999}}, "Входящий вызов с объекта отсутствующего в базе данных"},
      {"withheld number", QString(), TModemSim::Voice, false, false, {{999506, 9999}, {999509, 9999}},
       "Входящий вызов с объекта отсутствующего в базе данных"},
      {"data call refused", kKnown, TModemSim::Data, true, false, {{999505, 9999}, {999510, 9999}},
       "Входящий вызов: Цифровой (v30)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    start(c.connect);
    const qint64 before = lastId();
    const int hangUps = m_modem.sim().hangUps();
    const int answers = m_modem.sim().answers();
    m_modem.sim().ring(c.number, c.mode, 20, 200);
    // The test waits for both the hang-up and the full count of rows, so it does not depend on
    // which of them comes first.
    ASSERT_TRUE(WaitUntil([&] {
      return m_modem.sim().hangUps() > hangUps && rowsAfter(before).size() >= c.events.size();
    }));
    EXPECT_FALSE(m_modem.sim().ringing());
    EXPECT_EQ(m_modem.sim().answers() - answers, c.answered ? 1 : 0);
    const QList<Row> rows = rowsAfter(before);
    ASSERT_EQ(rows.size(), c.events.size());
    for (int i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].idMes, c.events[i].first) << i;
      EXPECT_EQ(rows[i].idObj, c.events[i].second) << i;
      EXPECT_EQ(rows[i].phone, c.number) << i;
    }
    EXPECT_TRUE(log().contains(QString::fromUtf8(c.logLine)));
    stop();
  }
}

TEST_F(ZornStationTest, KnownCallerEventIsAContactIdOfTheObject) {
  start(true);
  const qint64 before = lastId();
  m_modem.sim().ring(kKnown, TModemSim::Voice, 20, 200);
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().hangUps() > 0; }));
  const QList<Row> rows = rowsAfter(before);
  ASSERT_EQ(rows.size(), 2);
  // rows[1] is the object 50 event; only its first 15 characters are compared.
  EXPECT_EQ(rows[1].str1.left(15), QStringLiteral("005018112000000"));
  // Answered with ATA, kept on the line, then hung up.
  const QStringList commands = m_modem.sim().commands();
  // trimmed drops the carriage return so the string matches the command as recorded. ATH must
  // appear after ATA.
  EXPECT_GT(commands.indexOf(QStringLiteral("ATH\r").trimmed()), commands.indexOf(QStringLiteral("ATA")));
}

TEST_F(ZornStationTest, NoNumberAnswerWritesTheFault) {
  // Set before start, so the very first AT+CLCC of the station gets an empty reply, once.
  m_modem.sim().failNext("AT+CLCC", 1, QByteArray());
  start(true);
  const qint64 before = lastId();
  m_modem.sim().ring(kKnown, TModemSim::Voice, 20, 200);
  // The first try gets no answer; the call rings on and is handled on the next RING.
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().hangUps() > 0; }));
  const QList<Row> rows = rowsAfter(before);
  ASSERT_GE(rows.size(), 1);
  // The first row is the fault event for the attempt that got no reply.
  EXPECT_EQ(rows[0].idMes, 999508);
  EXPECT_TRUE(log().contains(QStringLiteral("Нет ответа на команду определения номера AT+CLCC")));
}

TEST_F(ZornStationTest, CallIsNotAnsweredUntilItsEventIsStored) {
  // Blocks inserts into sgn of the object event for kKnown until allow is called.
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), QStringLiteral("new.id_mes = 1201"));
  ASSERT_TRUE(refuse.ok());
  start(true);
  m_modem.sim().ring(kKnown, TModemSim::Voice, 50, 200);
  // At least two refusals show that the station tries again on later rings. Meanwhile it neither
  // answers nor hangs up.
  ASSERT_TRUE(WaitUntil([&] { return log().count(QStringLiteral("Событие не записано, вызов не принят")) >= 2; }));
  EXPECT_EQ(m_modem.sim().answers(), 0);
  EXPECT_EQ(m_modem.sim().hangUps(), 0);
  refuse.allow();
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().hangUps() > 0; }));
  EXPECT_EQ(m_modem.sim().answers(), 1);
  // After allow, exactly one answer and one stored event: the refused attempts left no extra rows.
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sgn where id_mes = 1201 and id_obj = 50")), 1);
}

}  // namespace
