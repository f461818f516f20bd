// The modem routines against the modem simulator: registration with its strict and lenient
// checks and the power cycle, the Siemens power-on dialogue, and the hang-up.
#include <atomic>

#include "gathex/serial/modemprimitives.h"
#include "shared/thread/stopsignal.h"
#include "tests/gathex/serial/modemfixture.h"

namespace {

// Each test gets a port freshly opened on the simulator's pseudo-terminal. m_alive counts the
// keep-alive callbacks that the modem routines call while they wait.
class ModemPrimitivesTest : public ::testing::Test {
 protected:
  // The ASSERTs end the test before any routine runs against a simulator that failed to start or a
  // port that did not open.
  void SetUp() override {
    ASSERT_TRUE(m_modem.ok());
    m_comm.port = m_modem.path();
    ASSERT_TRUE(OpenComport(m_port, m_comm, m_log));
  }
  // Builds a new TModemLine on each call from the fixture's port, parameters, log and stop signal,
  // plus a callback that bumps m_alive. The tests check m_alive > 0, so WaitForNet must call it.
  TModemLine line() {
    return TModemLine{m_port, m_comm, m_log, m_stop, [this] { ++m_alive; }, FastModemTimings()};
  }
  TModemSim& sim() { return m_modem.sim(); }

  // Declared first so it is destroyed last, after m_port, which is open on its pseudo-terminal.
  ModemSimScope m_modem;
  TCaptureLog m_log;
  TCommParams m_comm;
  TComPort m_port;
  TStopSignal m_stop;
  std::atomic<int> m_alive{0};
};

// Only stat 1 counts as registered. Lower case, a command echo and a space after the comma are
// tolerated. Stat 5, 2 and 10 do not count: 10 shows the whole number is read, not just its first
// digit. A missing stat, ERROR and an empty reply are all false.
TEST(CregAnswer, OnlyTheHomeNetworkCountsInTheStrictReading) {
  struct Case {
    const char* reply;
    bool registered;
  };
  const Case kCases[] = {
      {"\r\n+CREG: 0,1\r\n\r\nOK\r\n", true},
      {"AT+CREG?\r\r\n+creg: 0, 1", true},
      {"+CREG: 0,5\r\n", false},
      {"+CREG: 0,2", false},
      {"+CREG: 0,10", false},
      {"+CREG: 0", false},
      {"+CREG:", false},
      {"ERROR", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(CregHomeRegistered(c.reply), c.registered);
  }
}

// Each row sets the simulator's registration state before and after power-on and whether Call
// Ready comes. It then checks WaitForNet's result, the state it writes back (1 in the passing
// rows, 2 in the failing ones), a log line, and whether RTS was dropped for a power cycle.
TEST_F(ModemPrimitivesTest, RegistrationByStateAndCheck) {
  struct Case {
    const char* name;
    int state;
    int stateAfterPowerOn;  // -1: unchanged
    bool callReady;
    bool strict;
    bool repeat;
    bool result;
    int outState;
    bool powerCycled;
    const char* logLine;
  };
  const Case kCases[] = {
      {"home", TModemSim::Home, -1, true, true, false, true, 1, false, "COM порт открыт и модем в сети"},
      {"roaming strict", TModemSim::Roaming, -1, true, true, false, false, 2, true, "END2: WaitForNet"},
      {"roaming lenient", TModemSim::Roaming, -1, true, false, false, true, 1, true, "END: WaitForNet"},
      {"denied lenient", TModemSim::Denied, -1, true, false, false, true, 1, true, "END: WaitForNet"},
      {"registers after power cycle", TModemSim::Searching, TModemSim::Home, true, true, true, true, 1, true,
       "END: WaitForNet"},
      {"no Call Ready", TModemSim::Searching, -1, false, true, false, false, 2, true,
       "Возможно модем не подключен!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All rows share one simulator and log, so each row resets the registration setup, the command
    // record and the captured lines before it runs.
    sim().setRegistration(c.state);
    sim().setRegistrationAfterPowerOn(c.stateAfterPowerOn);
    sim().setCallReady(c.callReady, 20);
    sim().clearRecord();
    m_log.clear();
    // Starts at -1, so the check below shows that WaitForNet wrote the state in every row.
    int state = -1;
    TModemLine l = line();
    EXPECT_EQ(WaitForNet(l, c.repeat, &state, false, c.strict), c.result);
    EXPECT_EQ(state, c.outState);
    EXPECT_TRUE(m_log.contains(QString::fromUtf8(c.logLine)));
    // "[ClrRTS]" in the log marks a power cycle. The strict roaming row shows a cycle can happen
    // and the result still be false.
    EXPECT_EQ(m_log.contains(QStringLiteral("[ClrRTS]")), c.powerCycled);
    // Even failing rows must leave the modem switched on.
    EXPECT_TRUE(sim().poweredOn());
    // Before every registration query the modem is told not to report on its own.
    EXPECT_EQ(sim().count("AT+CNMI=0"), sim().count("AT+CREG?"));
    if (!c.result) EXPECT_EQ(sim().count("ATE0"), 6);  // all six attempts of the pass
    EXPECT_GT(m_alive.load(), 0);
  }
}

// A modem that never replies gives the same answer as an unregistered one: false, with state 2.
TEST_F(ModemPrimitivesTest, SilentModemIsNotRegistered) {
  sim().setFault(TModemSim::Fault::Silent);
  int state = -1;
  TModemLine l = line();
  EXPECT_FALSE(WaitForNet(l, false, &state, false, true));
  EXPECT_EQ(state, 2);
}

// With repeat true, a denied modem would be waited on with no end. A second thread raises m_stop
// after 300 ms, and WaitForNet must return false. The join keeps the thread from outliving the
// fixture.
TEST_F(ModemPrimitivesTest, StopEndsTheRepeatingWait) {
  sim().setRegistration(TModemSim::Denied);
  std::thread stopper([this] {
    QThread::msleep(300);
    m_stop.raise();
  });
  int state = -1;
  TModemLine l = line();
  EXPECT_FALSE(WaitForNet(l, true, &state, false, true));
  stopper.join();
}

// The fourth argument is true, and the phone registers only after power-on, so the PhoneOn
// dialogue must run. speeds() records the baud rate the simulator saw for each command, in the
// same order as commands().
TEST_F(ModemPrimitivesTest, SiemensPhoneIsSwitchedOnByItsDialogue) {
  sim().setSiemens(true);
  sim().setRegistration(TModemSim::Searching);
  sim().setRegistrationAfterPowerOn(TModemSim::Home);
  int state = -1;
  TModemLine l = line();
  EXPECT_TRUE(WaitForNet(l, false, &state, true, true));
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(m_log.contains(QStringLiteral("BEGIN: PhoneOn - Включение телефона")));
  EXPECT_TRUE(m_log.contains(QStringLiteral("END: PhoneOn - Включение телефона")));
  const QStringList commands = sim().commands();
  const QList<int> speeds = sim().speeds();
  const int off = commands.indexOf(QStringLiteral("AT^SMSO"));
  // indexOf gives -1 when the command never came, so this guards the speeds.at calls.
  ASSERT_GE(off, 0);
  EXPECT_EQ(speeds.at(off), 19200);  // switched off at the phone's speed
  const int on = commands.indexOf(QStringLiteral("at^sqwe=2"));
  ASSERT_GT(on, off);
  EXPECT_EQ(speeds.at(on), 57600);  // the service dialogue runs at 57600
  EXPECT_EQ(speeds.last(), 19200);  // and the station is back at its own speed
}

// Each row's arrange lambda prepares the simulator. Rows marked connected first dial into data
// mode, so that aDisconnect has a call to end.
TEST_F(ModemPrimitivesTest, HangUp) {
  struct Case {
    const char* name;
    bool connected;
    std::function<void(TModemSim&)> arrange;
    bool result;
    const char* logLine;
  };
  const Case kCases[] = {
      {"first try", false, [](TModemSim&) {}, true, "Успешно прервали связь с первой попытки"},
      {"first try refused", false, [](TModemSim& s) { s.failNext("ATH", 1); }, true,
       "Успешно прервали связь, но цифры не было"},
      {"data connection", true,
       [](TModemSim& s) {
         s.setDialResult("CONNECT 9600");
         s.sendRaw("");
       },
       true, "Успешно прервали связь из цифры"},
      {"modem does not answer", false, [](TModemSim& s) { s.setFault(TModemSim::Fault::Silent); }, false,
       "!!! Ошибка (aDisconnect): Выключаем модем, так как не смогли прервать связь"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    c.arrange(sim());
    if (c.connected) {
      QByteArray reply;
      TModemLine l = line();
      // A dial that ends in CONNECT need not count as success for ModemCommand, so a reply
      // containing CONNECT is accepted as well.
      ASSERT_TRUE(ModemCommand(l, "ATD84951234567", 1000, &reply) || reply.contains("CONNECT"));
      ASSERT_TRUE(sim().dataMode());
    }
    TModemLine l = line();
    EXPECT_EQ(aDisconnect(c.connected, l), c.result);
    EXPECT_TRUE(m_log.contains(QString::fromUtf8(c.logLine)));
    EXPECT_FALSE(sim().callActive());
    EXPECT_EQ(sim().poweredOn(), c.result);  // switched off by RTS when nothing else worked
  }
}

}  // namespace
