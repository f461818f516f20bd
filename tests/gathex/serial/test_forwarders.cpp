// The C-Nord and Pyronix forwarders against simulated consoles on pseudo-terminals, and the
// C-Nord emulator against a simulated station.
#include "gathex/serial/cnordline.h"
#include "gathex/serial/databasetocnord.h"
#include "gathex/serial/databasetopyronix.h"
#include "gathex/serial/emulatorcnord.h"
#include "gathex/serial/stationkinds.h"
#include "tests/gathex/serial/devicestationfixture.h"
#include "tools/serial-sim/consolesim.h"

namespace {

// Fixture shared by both forwarder kinds: each test starts with an empty CNORD table, and rows go
// into sgn with a mark of 1 unless told otherwise.
template <class Station>
class ForwarderTest : public DeviceStationFixture<Station> {
 protected:
  using Base = DeviceStationFixture<Station>;
  void SetUp() override {
    Base::SetUp();
    ASSERT_TRUE(Base::db().conn().exec(QStringLiteral("delete from CNORD")));
  }
  // Inserts an sgn row whose str1 carries the contact-id text the forwarders convert; str2 is
  // fixed, and the new id is returned for the mark checks.
  qint64 addRow(const QString& str1, int idPr = 1) {
    EXPECT_TRUE(Base::db().conn().exec(
        QStringLiteral("insert into sgn (id_mes, id_obj, id_pr, str1, str2) values (1301, 50, :id_pr, :s1, :s2)"),
        {{QStringLiteral("id_pr"), idPr}, {QStringLiteral("s1"), str1}, {QStringLiteral("s2"), QStringLiteral("5011 18...")}}));
    return Base::db().conn().lastInsertId();
  }
  int mark(qint64 id) {
    return int(Base::db().scalar(QStringLiteral("select id_pr from sgn where id=:id"), {{QStringLiteral("id"), id}}));
  }
};

using CNordTest = ForwarderTest<TDataBaseToCNord>;

TEST_F(CNordTest, RowsGoOutAsCNordLinesAndAreMarkedWhateverTheConsoleSays) {
  // The XX part of this ContactId matches any two characters, so the first two cases both map to
  // BA; a row with no matching entry goes out with XE.
  ASSERT_TRUE(db().conn().exec(QStringLiteral("insert into CNORD (ContactId, CNord) values ('1130XX015', 'BA')")));
  TConsoleSim console(m_line, TConsoleSim::Kind::CNord);
  struct Case {
    QString str1;
    TConsoleSim::Answer answer;
    QByteArray line;
    int unconfirmed;  // total afterwards
  };
  // Every case ends with the row marked 111000, even when the console answers Error or stays
  // silent; those two answers only raise the unconfirmed count, to 1 and then 2.
  const Case kCases[] = {
      {"1234181130010158", TConsoleSim::Answer::Ack, "31234----BA", 0},
      {"1234181130020158", TConsoleSim::Answer::Ack, "31234----BA", 0},  // any group
      {"1234181301010158", TConsoleSim::Answer::Ack, "31234----XE", 0},  // no CNORD row
      {"1234181130010158", TConsoleSim::Answer::Error, "31234----BA", 1},
      {"1234181130010158", TConsoleSim::Answer::Silent, "31234----BA", 2},
  };
  console.start();
  startStation(kKindDataBaseToCNord, [](TDataBaseToCNord& s) { s.setPassPauseMs(20); });
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.str1.toStdString());
    console.setAnswer(c.answer);
    const qint64 id = addRow(c.str1);
    // n is the number of lines received so far, so this waits for this row's own line before
    // reading it at index n.
    ASSERT_TRUE(WaitUntil([&] { return console.count() > n; }));
    EXPECT_EQ(console.received().value(n), c.line);
    ++n;
    EXPECT_TRUE(WaitUntil([&] { return mark(id) == 111000; }));
    EXPECT_TRUE(WaitUntil([&] { return m_station->unconfirmed() == c.unconfirmed; }));
  }
  // Five cases give five lines, so a row left unconfirmed is not sent again.
  EXPECT_EQ(console.count(), 5);  // every row once
  EXPECT_TRUE(logHas(QStringLiteral("Без подтверждения станции: 2")));
  EXPECT_TRUE(logText().contains(QStringLiteral("2: 31234----BA")));
}

TEST_F(CNordTest, KeepAliveEvery150IdlePassesEvenUnanswered) {
  TConsoleSim console(m_line, TConsoleSim::Kind::CNord);
  console.setAnswer(TConsoleSim::Answer::Silent);
  console.start();
  startStation(kKindDataBaseToCNord, [](TDataBaseToCNord& s) { s.setPassPauseMs(1); });
  ASSERT_TRUE(WaitUntil([&] { return console.count() == 1; }));
  // Sent in the 150th pass (149 done), while the station still waits for an answer.
  EXPECT_EQ(m_station->passes(), 149);
  EXPECT_EQ(console.received().value(0), kCNordKeepAlive.toLatin1());
  // The keep-alive counts as a success once sent, yet stays unconfirmed because the console never
  // answers.
  EXPECT_TRUE(WaitUntil([&] { return m_station->successes() == 1; }));
  EXPECT_EQ(m_station->unconfirmed(), 1);
}

TEST_F(CNordTest, TwoForwardersShareTheQueueWithoutSendingARowTwice) {
  TSimLine secondLine;
  ASSERT_TRUE(secondLine.createPty());
  TConsoleSim first(m_line, TConsoleSim::Kind::CNord);
  TConsoleSim second(secondLine, TConsoleSim::Kind::CNord);
  first.start();
  second.start();
  QList<qint64> ids;
  // CNORD was emptied in SetUp and this test adds no entry, so all 20 rows go out as 31234----XE,
  // which the counts below rely on.
  for (int i = 0; i < 20; ++i) ids << addRow(QStringLiteral("1234181130010158"));
  startStation(kKindDataBaseToCNord, [](TDataBaseToCNord& s) { s.setPassPauseMs(0); });
  // The second forwarder reads the same database but writes to the second simulated console; it is
  // built here rather than by startStation, and this test terminates it itself.
  TStationSettings s2 = settingsFor(kKindDataBaseToCNord);
  s2.comm.port = secondLine.slavePath();
  s2.caption = secondLine.slavePath();
  TDataBaseToCNord other(s2);
  other.setDatabaseParams(db().params());
  other.setPassPauseMs(0);
  other.start();
  // Keep-alives (the queue runs dry quickly at this pace) are not rows.
  auto rows = [&] {
    return int(first.received().count(QByteArray("31234----XE")) + second.received().count(QByteArray("31234----XE")));
  };
  EXPECT_TRUE(WaitUntil([&] { return rows() >= 20; }));
  EXPECT_TRUE(WaitUntil([&] {
    return db().scalar(QStringLiteral("select count(*) from sgn where id_pr = 111000")) == 20;
  }));
  // The pause gives any duplicate send time to arrive; the exact count of 20 then shows that no
  // row went out twice, and the two checks below show that both forwarders took rows.
  QThread::msleep(300);
  EXPECT_EQ(rows(), 20);
  EXPECT_GT(first.received().count(QByteArray("31234----XE")), 0);
  EXPECT_GT(second.received().count(QByteArray("31234----XE")), 0);
  other.terminateStation();
  WaitUntil([&] { return other.isFinished(); });
}

using PyronixTest = ForwarderTest<TDataBaseToPyronix>;

TEST_F(PyronixTest, OnlyAcceptedRowsAreMarkedAndUnconvertibleOnesAreSkipped) {
  TConsoleSim console(m_line, TConsoleSim::Kind::Pyronix);
  console.setAnswer(TConsoleSim::Answer::Nak);
  console.start();
  // The first two accounts contain hex letters and cannot be converted; only the plain one can.
  const qint64 hex = addRow(QStringLiteral("00A1181130010158"));
  const qint64 big = addRow(QStringLiteral("FFFF181130010158"));
  const qint64 plain = addRow(QStringLiteral("1234181130010158"));
  // The 200 ms answer window bounds how long each refused send waits before it counts as an error
  // and is sent again.
  startStation(kKindDataBaseToPyronix, [](TDataBaseToPyronix& s) {
    s.setPassPauseMs(10);
    s.setAnswerWindowMs(200);
  });
  // The keep-alive first, then the plain row, refused again and again.
  ASSERT_TRUE(WaitUntil([&] { return console.count() >= 3; }));
  EXPECT_TRUE(console.received().value(0).startsWith('\x03'));
  EXPECT_TRUE(console.received().value(1).startsWith('&'));
  // The plain row's line carries its account, then the str1 digits after it without the last one:
  // 1234 and 18113001015, taken from 1234181130010158.
  EXPECT_TRUE(console.received().value(1).contains(QByteArray("\x05") + "1234\"18113001015"));
  // Unconvertible rows are marked 111000 and counted as skipped at once, while the refused row
  // keeps its mark of 1 and stays queued.
  EXPECT_EQ(mark(hex), 111000);
  EXPECT_EQ(mark(big), 111000);
  EXPECT_EQ(mark(plain), 1);
  EXPECT_EQ(m_station->skipped(), 2);
  EXPECT_TRUE(WaitUntil([&] { return m_station->errors() >= 2; }));
  EXPECT_TRUE(logText().contains(QStringLiteral("Событие id=%1 [00A1181130010158] не может быть передано").arg(hex)));
  console.setAnswer(TConsoleSim::Answer::Ack);
  // Once the console acknowledges, the row gets mark 2, unlike the 111000 given to skipped rows.
  EXPECT_TRUE(WaitUntil([&] { return mark(plain) == 2; }));
  EXPECT_TRUE(WaitUntil([&] { return m_station->successes() >= 1; }));
}

TEST_F(PyronixTest, AnswersAndKeepAlives) {
  TConsoleSim console(m_line, TConsoleSim::Kind::Pyronix);
  // Esc is not an acknowledgement: every keep-alive stays unanswered, so errors grow while
  // successes stay at 0 until the console switches to Ack.
  console.setAnswer(TConsoleSim::Answer::Esc);
  console.start();
  startStation(kKindDataBaseToPyronix, [](TDataBaseToPyronix& s) {
    s.setPassPauseMs(1);
    s.setAnswerWindowMs(100);
  });
  // Idle: the opening keep-alive, then one every 15 passes; unanswered ones are errors.
  ASSERT_TRUE(WaitUntil([&] { return console.count() >= 3; }));
  for (const QByteArray& m : console.received()) EXPECT_TRUE(m.startsWith('\x03'));
  EXPECT_TRUE(WaitUntil([&] { return m_station->errors() >= 2; }));
  EXPECT_EQ(m_station->successes(), 0);
  console.setAnswer(TConsoleSim::Answer::Ack);
  EXPECT_TRUE(WaitUntil([&] { return m_station->successes() >= 1; }));
}

class CNordEmulatorTest : public ::testing::Test {
 protected:
  // Unlike the forwarder fixtures, this one has no database: it only points run logs into a
  // temporary directory and opens a pseudo-terminal.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    SetRunLogDir(m_dir.path() + QStringLiteral("/run/"));
    ASSERT_TRUE(m_line.createPty());
  }
  TStationSettings settings(const QString& pause) {
    TPanelValues values = NewStationValues(kKindEmulatorCNord, m_line.slavePath());
    // Six distinct lines, 30001----AA to 30006----AA, let the test tell a resend from the next
    // line.
    for (int i = 1; i <= 6; ++i) values.setText(QStringLiteral("Edit%1").arg(i), QStringLiteral("3000%1----AA").arg(i));
    values.setText(QStringLiteral("Edit7"), pause);
    return StationSettingsFrom(kKindEmulatorCNord, m_line.slavePath(), values);
  }
  TRunningScope m_running;
  QTemporaryDir m_dir;
  TSimLine m_line;
};

TEST_F(CNordEmulatorTest, AckMovesOnAndSilenceOrErrorSendsTheLineAgain) {
  // The pause text abc is not a number and is taken as 100 ms, the same rule
  // NormalizedStationValue applies below.
  TEmulatorCNord emulator(settings(QStringLiteral("abc")));
  EXPECT_EQ(emulator.pauseMs(), 100);
  // An answer must come within 300 ms, so the silent cases resend well inside the 3 s read
  // timeout.
  emulator.setAnswerMs(300);
  emulator.start();
  struct Case {
    const char* answer;  // what the station answers the line with
    QByteArray line;     // the line that came
  };
  const Case kCases[] = {
      {"", "30001----AA"},        // silence: the same line again
      {"ERROR", "30001----AA"},   // "ERROR": again
      {"\x06", "30001----AA"},    // ACK: next line
      {"\x06", "30002----AA"},
      {"", "30003----AA"},
      {"\x06", "30003----AA"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    // Each line ends with LF then CR, in that order.
    const QByteArray got = m_line.read(3000, "\n\r");
    EXPECT_EQ(got, c.line + "\n\r");
    if (*c.answer) ASSERT_TRUE(m_line.write(c.answer));
  }
  EXPECT_EQ(m_line.read(3000, "\n\r"), QByteArray("30004----AA\n\r"));
  // Three ACKs give three successes; two silences and one ERROR give three errors.
  EXPECT_EQ(emulator.successes(), 3);
  EXPECT_EQ(emulator.errors(), 3);
  emulator.terminateStation();
  emulator.wait();
}

TEST(CNordEmulatorSettings, DefaultsAndPause) {
  const TPanelValues v = NewStationValues(kKindEmulatorCNord, QStringLiteral("COM1"));
  // Every new emulator starts with the same line in all six slots and a 5000 ms pause.
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(v.text(QStringLiteral("Edit%1").arg(i)), QStringLiteral("37777----AA"));
  EXPECT_EQ(v.text(QStringLiteral("Edit7")), QStringLiteral("5000"));
  EXPECT_TRUE(v.checked(QStringLiteral("EnableCOM")));
  EXPECT_EQ(NormalizedStationValue(kKindEmulatorCNord, QStringLiteral("Edit7"), QStringLiteral("abc")),
            QStringLiteral("100"));
}

}  // namespace
