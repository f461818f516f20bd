// The Sur-Gard emulator and the exchange recording station over pseudo-terminals.
#include "gathex/serial/emulatorsurgard.h"
#include "gathex/serial/writecomthread.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

class EmulatorStationTest : public StationFixture {};

TEST_F(EmulatorStationTest, SixLinesInACycleEachOnlyAfterItsAcknowledgement) {
  TStationSettings s = settingsFor(1, m_pty.devicePath());
  s.values.setText(QStringLiteral("Edit7"), QStringLiteral("0"));  // becomes 100 ms
  TEmulatorSurgard emulator(s);
  emulator.start();
  // Reads until a DC4 has arrived and drops the last byte, so each call yields one line without
  // its terminator; this relies on the DC4 being the last byte read.
  auto nextLine = [&] {
    QByteArray got = readWhile([](const QByteArray& b) { return !b.contains(kSurgardDC4); });
    got.chop(1);
    return got;
  };
  const QByteArray kLines[] = {"5041 180050E40002001", "5041 180050R4000200110:12:00-25/06",
                               "5041 180050E12002001", "5041 180050R12002001",
                               "5041 180050E11002001", "5041 180050R11002001",
                               "5041 180050E40002001"};
  // Unacknowledged, the first line comes again after its 5 s wait.
  EXPECT_EQ(nextLine(), kLines[0]);
  // Each line is acknowledged right after it is read; the seventh entry repeats the first, which
  // shows the six lines starting over.
  for (const QByteArray& line : kLines) {
    SCOPED_TRACE(line.toStdString());
    EXPECT_EQ(nextLine(), line);
    ASSERT_TRUE(m_pty.write(QByteArray(1, kSurgardACK)));
  }
  emulator.terminateStation();
  ASSERT_TRUE(WaitUntil([&] { return emulator.isFinished(); }));
  // The one error is the first line left unanswered, and the seven ACKs give at least seven
  // successes.
  EXPECT_EQ(emulator.errors(), 1);
  EXPECT_GE(emulator.successes(), 7);
  const QString log = fileText(emulator.logFileName());
  EXPECT_TRUE(log.contains(QStringLiteral("Отсылаем строку на станцию: 5041 180050E40002001")));
  EXPECT_TRUE(log.contains(QStringLiteral("Поток завершил работу")));
}

TEST_F(EmulatorStationTest, RecordingStationWritesWhatArrivesRawOrVisible) {
  struct Case {
    bool hex;
    QString expected;
  };
  // With mHex on, control bytes are logged as <$hh> and CR LF as the escaped text \r\n; otherwise
  // the bytes go into the log as they came.
  const Case kCases[] = {{true, QStringLiteral("<$06>1011<$14>\\r\\n")},
                         {false, QStringLiteral("\x06" "1011\x14")}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hex);
    TPtyPair pty;
    TStationSettings s = settingsFor(2, pty.devicePath());
    s.values.setChecked(QStringLiteral("mHex"), c.hex);
    TWriteComThread tap(s);
    tap.start();
    // Waits for the port to be open before writing, so the test bytes reach a port the station
    // already reads.
    ASSERT_TRUE(WaitForLog([&] { return tap.logFileName(); }, QStringLiteral("Успешно открыли COM порт")));
    ASSERT_TRUE(pty.write(QByteArray("\x06" "1011\x14\r\n")));
    EXPECT_TRUE(WaitForLog([&] { return tap.logFileName(); }, c.expected));
    tap.terminateStation();
    ASSERT_TRUE(WaitUntil([&] { return tap.isFinished(); }));
    EXPECT_TRUE(tap.logFileName().endsWith(QStringLiteral(".txt")));
  }
}

}  // namespace
