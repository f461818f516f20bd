// The serial helpers over a pseudo-terminal: the test plays the device on the master side.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "gathex/serial/comport.h"
#include "gathex/serial/comportworker.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "tests/gathex/serial/serialtesting.h"
#include "tests/support/ptypair.h"

namespace {

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pty.ok());
    ASSERT_TRUE(OpenComport(m_port, m_pty.devicePath(), QStringLiteral("19200"),
                            QSerialPort::NoFlowControl, m_log, QStringLiteral("8"),
                            QStringLiteral("1"), QStringLiteral("нет")));
  }

  TRunningScope m_running;
  TPtyPair m_pty;
  TCaptureLog m_log;
  TComPort m_port;
};

TEST(VisibleTextTest, RendersControlBytesAsTheLogsShowThem) {
  struct Case {
    QByteArray bytes;
    QString text;
  };
  const Case kCases[] = {
      {QByteArray("\x06" "1011" "\x14\r\n"), QStringLiteral("<$06>1011<$14>\\r\\n")},
      {QByteArray("!"), QStringLiteral("<$??>")},
      {QByteArray("a b\"", 4), QStringLiteral("a b\"")},
      {QByteArray("\x00\x1f", 2), QStringLiteral("<$??><$??>")},
      {QByteArray("\xcf\xf0\xe8"), QStringLiteral("При")},  // cp1251 letters stay letters
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(VisibleText(c.bytes), c.text);
  }
  EXPECT_EQ(StripCrLf(QStringLiteral("a\r\nb\n")), QStringLiteral("ab"));
  EXPECT_EQ(OneLine(QStringLiteral("a\r\nb")), QStringLiteral("a  b"));
}

TEST(PortTextsTest, SettingsTextsAreReadExactly) {
  struct Case {
    QString speed;
    qint32 baud;  // 0: the port object's own default stays
  };
  const Case kSpeeds[] = {{QStringLiteral("abc"), 19200}, {QStringLiteral("14400"), 0},
                          {QStringLiteral("256000"), 256000}, {QStringLiteral("1200"), 1200},
                          {QString(), 19200}};
  for (const Case& c : kSpeeds) {
    SCOPED_TRACE(c.speed.toStdString());
    EXPECT_EQ(SpeedFromText(c.speed), c.baud);
  }
  struct ParityCase {
    QString text;
    QSerialPort::Parity parity;
  };
  const ParityCase kParities[] = {
      {QStringLiteral("нет"), QSerialPort::NoParity},     {QStringLiteral("Нет"), QSerialPort::NoParity},
      {QStringLiteral("Чет"), QSerialPort::EvenParity},   {QStringLiteral("Нечет"), QSerialPort::OddParity},
      {QStringLiteral("Маркер (1)"), QSerialPort::MarkParity},
      {QStringLiteral("Пробел (0)"), QSerialPort::SpaceParity},
      {QStringLiteral("чет"), QSerialPort::NoParity}};
  for (const ParityCase& c : kParities) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(ParityFromText(c.text), c.parity);
  }
  EXPECT_EQ(StopBitsFromText(QStringLiteral("1.5")), QSerialPort::OneAndHalfStop);
  EXPECT_EQ(StopBitsFromText(QStringLiteral("2")), QSerialPort::TwoStop);
  EXPECT_EQ(StopBitsFromText(QStringLiteral("3")), QSerialPort::OneStop);
  EXPECT_EQ(DataBitsFromText(QStringLiteral("7")), QSerialPort::Data7);
  EXPECT_EQ(DataBitsFromText(QStringLiteral("x")), QSerialPort::Data8);
}

TEST(OpenComportTest, OpensAPortAndLogsTheSpeedSetOrFailsAsAValue) {
  TRunningScope running;
  TPtyPair pty;
  TCaptureLog log;
  TComPort port;
  ASSERT_TRUE(OpenComport(port, pty.devicePath(), QStringLiteral("abc"), QSerialPort::NoFlowControl,
                          log, QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("Нет")));
  EXPECT_EQ(port->baudRate(), 19200);
  EXPECT_TRUE(log.contains(QStringLiteral("Успешно открыли COM порт: ") + pty.devicePath() +
                           QStringLiteral(" Скорость: 19200")));
  EXPECT_TRUE(log.contains(QStringLiteral("END: OpenComport")));

  // A speed outside the list keeps the port object's own default and logs it.
  const qint32 ownDefault = QSerialPort().baudRate();
  log.clear();
  ASSERT_TRUE(OpenComport(port, pty.devicePath(), QStringLiteral("14400"), QSerialPort::NoFlowControl,
                          log, QStringLiteral("8"), QStringLiteral("1"), QStringLiteral("нет")));
  EXPECT_TRUE(log.contains(QStringLiteral(" Скорость: ") + QString::number(ownDefault)));

  log.clear();
  EXPECT_FALSE(OpenComport(port, QStringLiteral("/nonexistent/ttyNone"), QStringLiteral("9600"),
                           QSerialPort::NoFlowControl, log, QStringLiteral("8"), QStringLiteral("1"),
                           QStringLiteral("нет")));
  EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] (OpenComport)")));
  EXPECT_TRUE(log.contains(QStringLiteral("END: OpenComport")));
}

TEST_F(SerialPortTest, CommandResultTakesSuccessBeforeFailureAndStopsAtFailure) {
  struct Case {
    const char* answer;
    bool result;
  };
  const Case kCases[] = {
      {"\r\nOK\r\n", true},
      {"ERROR OK", true},  // both present: success texts are tested first
      {"+CME ERROR: 10\r\n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    std::thread device([&] {
      const QByteArray got = m_pty.read(3000, "\r\n");
      EXPECT_EQ(got, QByteArray("AT\r\n"));
      m_pty.write(c.answer);
    });
    QByteArray reply;
    const bool ok = wait_CommandResult_New("AT", "OK", {}, m_log, m_port.get(), true, reply, 3000,
                                           "ERROR");
    device.join();
    EXPECT_EQ(ok, c.result);
    EXPECT_TRUE(reply.contains(c.result ? "OK" : "ERROR"));
  }
  EXPECT_TRUE(m_log.contains(QStringLiteral(">>> \"AT\"")));
  EXPECT_TRUE(m_log.contains(QStringLiteral("=== \"OK\"")));
}

TEST_F(SerialPortTest, SilenceGivesOnePassAndItsLogLine) {
  QByteArray reply;
  EXPECT_FALSE(wait_CommandResult_New("ATZ", "OK", {}, m_log, m_port.get(), false, reply, 300));
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_TRUE(m_log.contains(QStringLiteral("no command result received")));
  EXPECT_FALSE(Wait_Data_New("RING", {}, "ERROR", m_log, m_port.get(), reply, 200));
  EXPECT_TRUE(m_log.contains(QStringLiteral("no data received")));
}

TEST_F(SerialPortTest, SuccessEndsTheWaitMidBurstAndLeavesTheRestInThePort) {
  ASSERT_TRUE(m_pty.write(QByteArray("first\x14second\x14", 14)));
  QByteArray reply;
  ASSERT_TRUE(Wait_Data_New("\x14", {}, "ERROR", m_log, m_port.get(), reply, 3000));
  EXPECT_EQ(reply, QByteArray("first\x14"));
  ASSERT_TRUE(Wait_Data_New("\x14", {}, "ERROR", m_log, m_port.get(), reply, 3000));
  EXPECT_EQ(reply, QByteArray("second\x14"));
}

TEST_F(SerialPortTest, WaitsEndWhenTheServerStops) {
  // A wait of an hour returns as soon as the server's stop signal is raised.
  auto stopper = std::thread([] {
    QThread::msleep(200);
    ServerRunning = false;
  });
  QByteArray reply;
  EXPECT_FALSE(Wait_Data_New("RING", {}, "ERROR", m_log, m_port.get(), reply, 3600 * 1000));
  stopper.join();
}

TEST_F(SerialPortTest, AStationsOwnStopEndsItsWaitsAndNothingElse) {
  // The signal a station waits on, under the server's: raising it ends an hour's wait at once.
  TStopSignal station(&ServerStopSignal());
  auto stopper = std::thread([&] {
    QThread::msleep(200);
    station.raise();
  });
  QByteArray reply;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(Wait_Data_New(station, "RING", {}, "ERROR", m_log, m_port.get(), reply, 3600 * 1000));
  stopper.join();
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(ServerRunning);  // the server and its other stations go on
  clock.restart();
  EXPECT_FALSE(wait_CommandResult_New(station, "AT", "OK", {}, m_log, m_port.get(), true, reply, 3600 * 1000));
  TComPortWorker worker(m_port.get(), false, false, false, &m_log, &station);
  EXPECT_FALSE(worker.WaitFor("OK", 3600 * 1000));
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(SerialPortTest, WorkerWritesWithRtsAndWaitsIgnoringCase) {
  TComPortWorker worker(m_port.get(), false, false, true, &m_log);
  EXPECT_TRUE(worker.IsOpen());
  EXPECT_EQ(worker.GetTimeout(), 300);
  ASSERT_TRUE(worker.Send("AT+X\r"));
  EXPECT_EQ(m_pty.read(2000, "\r"), QByteArray("AT+X\r"));
  EXPECT_EQ(m_log.lines().filter(QStringLiteral("[SetRTS]")).size(), 1);

  std::thread device([&] {
    QThread::msleep(50);
    m_pty.write("noise ok\r\n");
  });
  QByteArray received;
  EXPECT_TRUE(worker.WaitFor(received, "OK", 3000));
  device.join();
  EXPECT_TRUE(received.startsWith("noise ok"));
  EXPECT_TRUE(m_log.contains(QStringLiteral("[ClrRTS]")));

  m_pty.write("BUSY\r\n");
  EXPECT_TRUE(worker.WaitForAny(received, {"NO CARRIER", "busy"}, 3000));
  EXPECT_FALSE(worker.WaitForAny(received, {"NO CARRIER"}, 100));
}

TEST_F(SerialPortTest, FilteringWorkerKeepsOnlyPrintableBytes) {
  TComPortWorker worker(m_port.get(), true, false, false, &m_log);
  m_pty.write(QByteArray("\x06" "A\x01" "B\x14\xff" "C", 7));
  QByteArray received;
  EXPECT_TRUE(worker.WaitFor(received, "c", 3000));
  EXPECT_EQ(received, QByteArray("AB\x14" "C"));
}

}  // namespace
