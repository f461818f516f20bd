// The modem simulator answers as a GSM modem does: the station side is played here on the
// pseudo-terminal's slave end with plain reads and writes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "tools/modem-sim/modemsim.h"

namespace {

// Owns a file descriptor on the pseudo-terminal slave and closes it on destruction.
class Line {
 public:
  // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
  explicit Line(const QString& path) { m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY); }
  ~Line() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }
  // A failed ASSERT here returns only from send, but it still marks the test as failed.
  void send(const QByteArray& bytes) { ASSERT_EQ(::write(m_fd, bytes.constData(), bytes.size()), bytes.size()); }
  // Everything that comes until `until` is seen or the time passes.
  QByteArray read(const QByteArray& until, int ms = 2000) {
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // With an empty until, reading goes on for the whole time. The tests use this to prove that
    // the simulator stays silent.
    while (clock.elapsed() < ms && (until.isEmpty() || !out.contains(until))) {
      pollfd pfd{m_fd, POLLIN, 0};
      // Each poll waits only 10 ms, so the loop keeps checking the clock.
      if (::poll(&pfd, 1, 10) > 0 && (pfd.revents & POLLIN)) {
        char buf[256];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) out.append(buf, n);
      }
    }
    return out;
  }
  // AT commands end with CR; the reply is read until its OK line.
  QByteArray ask(const QByteArray& command, const QByteArray& until = "OK\r\n") {
    send(command + "\r");
    return read(until);
  }

 private:
  int m_fd = -1;
};

class ModemSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_sim.createPty()) << m_sim.error().toStdString();
    m_line = std::make_unique<Line>(m_sim.slavePath());
    ASSERT_TRUE(m_line->ok());
    // ATE0 turns off echo so that later replies contain only the response. This reply itself is
    // discarded.
    m_line->ask("ATE0");
  }
  TModemSim m_sim;
  std::unique_ptr<Line> m_line;
};

TEST_F(ModemSimTest, RegistrationStatesAreReported) {
  for (int state : {TModemSim::Home, TModemSim::Roaming, TModemSim::Searching, TModemSim::Denied}) {
    SCOPED_TRACE(state);
    m_sim.setRegistration(state);
    // The reply shows the state number itself after "0,", surrounded by the modem's CRLF framing.
    EXPECT_EQ(m_line->ask("AT+CREG?"), "\r\n+CREG: 0," + QByteArray::number(state) + "\r\n\r\nOK\r\n");
  }
}

TEST_F(ModemSimTest, SubmissionsGetRisingReferencesOrTheRefusal) {
  EXPECT_EQ(m_line->ask("AT+CMGS=21", "> "), "\r\n> ");
  // The PDU is ended by Ctrl-Z (0x1A), after which the message reference is reported.
  m_line->send("0011000B919761103254F60008AA020031\x1A");
  EXPECT_EQ(m_line->read("OK\r\n"), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
  // The refused submission is still recorded, with reference -1, and uses no number: the next one
  // gets 2.
  m_sim.refuseNextSubmission();
  m_line->ask("AT+CMGS=21", "> ");
  m_line->send("00\x1A");
  EXPECT_EQ(m_line->read("500\r\n"), "\r\n+CMS ERROR: 500\r\n");
  m_line->ask("AT+CMGS=21", "> ");
  m_line->send("00\x1A");
  EXPECT_EQ(m_line->read("OK\r\n"), "\r\n+CMGS: 2\r\n\r\nOK\r\n");
  const auto sent = m_sim.submitted();
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[0].pdu, "0011000B919761103254F60008AA020031");
  // The length recorded is the one from the AT+CMGS command.
  EXPECT_EQ(sent[0].length, 21);
  EXPECT_EQ(sent[1].reference, -1);
  // Not registered: no submission at all.
  m_sim.setRegistration(TModemSim::Searching);
  // Reading stops at the first blank line, enough to see the error line.
  EXPECT_TRUE(m_line->ask("AT+CMGS=21", "\r\n\r\n").contains("+CMS ERROR"));
}

TEST_F(ModemSimTest, StoredMessagesAreListedReadAndDeleted) {
  // Returns the storage index; a message stored without a status is "REC UNREAD".
  const int a = m_sim.storeMessage(QStringLiteral("+79161234567"), "113001001");
  m_sim.storeMessage(QStringLiteral("+79160000000"), "hello", QStringLiteral("REC READ"));
  // The simulator starts in PDU mode, where a text status argument such as "ALL" is refused.
  EXPECT_TRUE(m_line->ask("AT+CMGL=\"ALL\"").contains("+CMS ERROR"));  // PDU mode
  m_line->ask("AT+CMGF=1");
  const QByteArray list = m_line->ask("AT+CMGL=\"ALL\"");
  EXPECT_TRUE(list.contains("+CMGL: 1,\"REC UNREAD\",\"+79161234567\",,\"24/01/15,10:20:30+12\"\r\n113001001\r\n"))
      << list.constData();
  EXPECT_TRUE(list.contains("+CMGL: 2,\"REC READ\",\"+79160000000\""));
  // Listing an unread message marks it read.
  EXPECT_TRUE(m_line->ask("AT+CMGR=1").contains("\"REC READ\""));  // listed once: read now
  m_line->ask("AT+CMGD=" + QByteArray::number(a));
  ASSERT_EQ(m_sim.storedMessages().size(), 1);
  // Deleting index 1 leaves index 2 as it is; indices are not renumbered.
  EXPECT_EQ(m_sim.storedMessages()[0].index, 2);
}

TEST_F(ModemSimTest, IncomingCallRingsAnswersAndHangsUp) {
  m_sim.ring(QStringLiteral("+79161234567"), TModemSim::Voice, 3, 100);
  // Reading stops at the end of the +CLIP line, whose address type 145 marks an international
  // number with "+".
  const QByteArray ring = m_line->read("145\r\n");
  EXPECT_TRUE(ring.contains("RING\r\n")) << ring.constData();
  EXPECT_TRUE(ring.contains("+CLIP: \"+79161234567\",145"));
  // Index 1, direction 1 (incoming), state 4 (incoming) and mode 0 (voice).
  EXPECT_TRUE(m_line->ask("AT+CLCC").contains("+CLCC: 1,1,4,0,0,\"+79161234567\",145"));
  EXPECT_EQ(m_line->ask("ATA"), "\r\nOK\r\n");
  EXPECT_TRUE(m_sim.callActive());
  m_line->ask("ATH");
  EXPECT_FALSE(m_sim.callActive());
  EXPECT_EQ(m_sim.answers(), 1);
  EXPECT_EQ(m_sim.hangUps(), 1);
  EXPECT_TRUE(m_line->ask("AT+CEER").contains("+CEER: "));
}

TEST_F(ModemSimTest, DataCallConnectsAndEscapes) {
  m_sim.ring(QStringLiteral("84951234567"), TModemSim::Data, 3, 100);
  // A number without "+" is given address type 129.
  m_line->read("129\r\n");
  EXPECT_TRUE(m_line->ask("ATA", "9600\r\n").contains("CONNECT 9600"));
  EXPECT_TRUE(m_sim.dataMode());
  // Bytes from the station side are captured by the simulator while in data mode.
  m_line->send("123418113001015E<<<");
  m_sim.sendData(">>>\r\n");
  EXPECT_TRUE(m_line->read(">>>").contains(">>>"));
  ::usleep(600 * 1000);  // guard time before the escape
  // "+++" after the guard time returns to command mode, and the modem confirms with OK.
  m_line->send("+++");
  EXPECT_TRUE(m_line->read("OK\r\n", 3000).contains("OK"));
  EXPECT_FALSE(m_sim.dataMode());
  // Only bytes sent in data mode are returned, without the escape sequence.
  EXPECT_EQ(m_sim.takeData(), "123418113001015E<<<");
  m_line->ask("ATH");
  // An outgoing data call.
  m_sim.setDialResult("BUSY");
  EXPECT_TRUE(m_line->ask("ATD84951234567", "BUSY\r\n").contains("BUSY"));
}

TEST_F(ModemSimTest, FaultsOnDemand) {
  // Only the next command starting with "AT+CREG" fails; the one after it is answered normally.
  m_sim.failNext("AT+CREG", 1);
  EXPECT_EQ(m_line->ask("AT+CREG?", "ERROR\r\n"), "\r\nERROR\r\n");
  EXPECT_TRUE(m_line->ask("AT+CREG?").contains("+CREG: 0,1"));
  m_sim.setFault(TModemSim::Fault::Silent);
  // Silent means no reply at all, so the full wait returns nothing.
  EXPECT_TRUE(m_line->ask("AT", "").isEmpty());
  m_sim.setFault(TModemSim::Fault::Error);
  EXPECT_EQ(m_line->ask("AT", "ERROR\r\n"), "\r\nERROR\r\n");
  m_sim.setFault(TModemSim::Fault::None);
  // Power cycle by RTS: silent while off, "Call Ready" when it comes back.
  m_sim.setRegistration(TModemSim::Searching);
  m_sim.setRegistrationAfterPowerOn(TModemSim::Home);
  // Dropping RTS powers the modem off. Raising it sends "Call Ready" and switches the registration
  // to the value set for power-on.
  m_sim.setRts(false);
  EXPECT_TRUE(m_line->ask("AT", "").isEmpty());
  m_sim.setRts(true);
  EXPECT_TRUE(m_line->read("Call Ready\r\n").contains("Call Ready"));
  EXPECT_EQ(m_sim.registration(), TModemSim::Home);
  // The modem disappears.
  m_sim.close();
  EXPECT_FALSE(m_sim.isOpen());
}

}  // namespace
