// The Sur-Gard converter (type 3) between a receiver and another monitoring program, each played
// by the test on a pseudo-terminal pair: each line is rewritten, and the receiver is acknowledged
// only after the program acknowledged.
#include <iostream>

#include "gathex/serial/ademcodigital.h"
#include "gathex/serial/stationkinds.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

// The MCDI line begins with the time given, as "09:05  03/07", not with the receiver's own stamp.
// Other protocols and short lines give empty output in both formats.
TEST(AdemcoOutput, LinesInBothFormats) {
  const QDateTime now(QDate(2024, 3, 7), QTime(9, 5, 42));
  struct Case {
    const char* name;
    QString line;
    QByteArray ademco685;
    QByteArray mcdi;
  };
  const Case kCases[] = {
      {"alarm", "5041 180050E40002001", "\n04 0050 18 E400 02 C001 \r", "09:05  03/07  04 0050 18 E400 02 001\r"},
      {"restore", "5121 1812ABR13001123", "\n12 12AB 18 R130 01 C123 \r", "09:05  03/07  12 12AB 18 R130 01 123\r"},
      {"with the receiver's time stamp", "5041 180050E40002001" + QStringLiteral("10:12:00-25/06"),
       "\n04 0050 18 E400 02 C001 \r", "09:05  03/07  04 0050 18 E400 02 001\r"},
      {"heartbeat", "1011           @    ", "\n00 OKAY @\r", "@\r"},
      {"another protocol", "6041 180050E40002001", "", ""},
      {"short", "5041 18", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AdemcoOutputLine(c.line, kAdemco685, now), c.ademco685);
    EXPECT_EQ(AdemcoOutputLine(c.line, kAdemcoMCDI, now), c.mcdi);
  }
}

class AdemcoDigitalTest : public StationFixture {
 protected:
  // On failure both logs are printed first. The station is then stopped, and the program-side log
  // must show that its thread finished.
  void TearDown() override {
    if (!m_station) return;
    if (HasFailure())
      std::cerr << fileText(m_station->receiverLogName()).toStdString()
                << fileText(m_station->programLogName()).toStdString() << std::endl;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    EXPECT_TRUE(fileText(m_station->programLogName()).contains(QStringLiteral("Поток завершил работу")));
    m_station.reset();
  }
  // The receiver is the fixture's pty and the program a second pair set as nCOM; mAdemco and mMCDI
  // choose the output format.
  void start(bool mcdi) {
    ASSERT_TRUE(m_program.ok());
    TPanelValues values = NewStationValues(kKindAdemcoDigital, m_pty.devicePath());
    values.setText(QStringLiteral("nCOM"), m_program.devicePath());
    values.setChecked(QStringLiteral("mAdemco"), !mcdi);
    values.setChecked(QStringLiteral("mMCDI"), mcdi);
    const TStationSettings s = StationSettingsFrom(kKindAdemcoDigital, m_pty.devicePath(), values);
    ASSERT_TRUE(s.enabled);  // on by default
    m_station = std::make_unique<TAdemcoDIGITAL>(s);
    m_station->setWaits(1000, 300);
    m_station->start();
    // Waiting for this log line makes sure the station is reading before the test sends its first
    // line.
    ASSERT_TRUE(WaitForLog([&] { return m_station->receiverLogName(); },
                           QStringLiteral("BEGIN: Ждем 32 секунды посылку от Surgard")));
  }
  // Program side: what the converter sent until the line's end (CR).
  QByteArray programReads() {
    QByteArray got;
    // Bounded by WaitUntil's default 20 s; a line without CR returns whatever came so far.
    WaitUntil([&] {
      got += m_program.read(5);
      return got.endsWith('\r');
    });
    return got;
  }

  TPtyPair m_program;
  std::unique_ptr<TAdemcoDIGITAL> m_station;
};

// The receiver's ACK depends on the program's: no ACK within 1200 ms while the program is silent,
// then exactly one once the program acknowledges the repeated line.
TEST_F(AdemcoDigitalTest, ReceiverIsAcknowledgedOnlyAfterTheProgram) {
  start(false);
  sendLine("5041 180050E40002001");
  EXPECT_EQ(programReads(), QByteArray("\n04 0050 18 E400 02 C001 \r"));
  // The program stays silent: the receiver gets nothing and repeats the line.
  EXPECT_FALSE(readAcks(1, 1200).contains(kSurgardACK));
  EXPECT_TRUE(WaitForLog([&] { return m_station->programLogName(); },
                         QStringLiteral("---> Программа не приняла посылку")));
  sendLine("5041 180050E40002001");
  EXPECT_EQ(programReads(), QByteArray("\n04 0050 18 E400 02 C001 \r"));
  ASSERT_TRUE(m_program.write(QByteArray(1, kSurgardACK)));
  // Exactly one ACK: the program's ACK is handed on once, and the earlier silent attempt added
  // none.
  EXPECT_EQ(readAcks(1).count(kSurgardACK), 1);
  EXPECT_TRUE(WaitForLog([&] { return m_station->receiverLogName(); },
                         QStringLiteral("---> Программа приняла посылку")));
}

TEST_F(AdemcoDigitalTest, HeartbeatsAndStampedLinesInMcdi) {
  start(true);
  struct Case {
    QByteArray line;
    QByteArray tail;  // how the program's line ends
  };
  // The heartbeat passes on as "@\r". The stamped line keeps only its converted body after the
  // current time.
  const Case kCases[] = {
      {"1011           @    ", "@\r"},
      {"5041 180050E40002001" "10:12:00-25/06", "  04 0050 18 E400 02 001\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    sendLine(c.line);
    const QByteArray out = programReads();
    EXPECT_TRUE(out.endsWith(c.tail)) << out.toStdString();
    // Every line needs the program's ACK before the receiver gets its own, so the next case starts
    // clean.
    ASSERT_TRUE(m_program.write(QByteArray(1, kSurgardACK)));
    EXPECT_EQ(readAcks(1).count(kSurgardACK), 1);
  }
}

TEST_F(AdemcoDigitalTest, OtherLinesAreAcknowledgedOrIgnored) {
  start(false);
  // Another protocol of the right length: acknowledged, nothing handed on.
  sendLine("6041 180050E40002001");
  EXPECT_EQ(readAcks(1).count(kSurgardACK), 1);
  // 200 ms of silence on the program side shows that the line was not passed on.
  EXPECT_TRUE(m_program.read(200).isEmpty());
  // A line of the wrong length: neither.
  sendLine("5041 1800");
  // The short wait of 800 ms suffices, because a line of the wrong length is never acknowledged.
  EXPECT_FALSE(readAcks(1, 800).contains(kSurgardACK));
  EXPECT_TRUE(WaitForLog([&] { return m_station->receiverLogName(); },
                         QStringLiteral("Время ожидания строки от Surgard истекло")));
}

}  // namespace
