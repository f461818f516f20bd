/*
 * Tests the conversion of Contact ID texts into Surgard lines, and runs the TTCPSurgardIP
 * forwarder end to end. Rows inserted into the arc and sgn tables of a test database are read,
 * converted and sent over TCP to a local receiver. The receiver records each line and answers
 * according to a settable policy. The Forwarding fixture writes target 7 into a temporary INI that
 * points at that receiver. start() builds and starts the forwarder from a given last delivered id.
 * Each test then waits on the receiver, stops the forwarder, and checks its snapshot counters, its
 * log file and the position stored back in the INI.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

#include "gathex/forward/surgardtargets.h"
#include "gathex/forward/tcpsurgardip.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "tests/support/surgardtcpreceiver.h"
#include "tests/support/testdb.h"

namespace {

// Contact ID text of account 1234, event 130, partition 01, zone = n (15 characters).
QString cid(int n) { return BuildContactIdText(1234, 130, 1, 1, n).left(15); }
// Uses the default line fields, so it gives the line the forwarder is expected to send for id n.
QString lineOf(int n) { return ContactIdToSurgardLine(cid(n)); }

class Forwarding : public ::testing::Test {
 protected:
  // The receiver must listen before its port is copied into the target.
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(receiver.listen());
    manager = std::make_unique<TDBManager>(2, DummyLogger(), db.params());
    iniPath = dir.filePath("tcp_surgard.ini");
    target.section = "7";
    target.number = 7;
    target.enabled = true;
    target.host = "127.0.0.1";
    target.port = receiver.port();
    // With no reconnect delay and the smallest ack timeout of one second, the retry and
    // silent-receiver cases finish quickly.
    target.reconnectDelay = 0;
    target.protoAckTimeout = 1;
    // The section must exist in the INI, because the forwarder stores its delivered position there
    // and storedPosition reads it back.
    ASSERT_TRUE(WriteSurgardTarget(iniPath, target).ok());
  }
  // The forwarder is stopped before the receiver, so no send is cut off by the receiver going
  // away.
  void TearDown() override {
    if (fwd) fwd->stop();
    receiver.stop();
  }

  // Archive rows carry the event id in id_sgn, and live rows carry it in id; both hold cid(n), so
  // the line expected for either is lineOf(n).
  void archived(int from, int to) {
    for (int n = from; n <= to; ++n)
      ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, str1) values (:id, 1234, :s)",
                                 {{"id", n}, {"s", cid(n)}}));
  }
  void live(int from, int to) {
    for (int n = from; n <= to; ++n)
      ASSERT_TRUE(db.conn().exec("insert into sgn (id, id_obj, str1) values (:id, 1234, :s)",
                                 {{"id", n}, {"s", cid(n)}}));
  }
  // Only the in-memory target gets the starting id; the INI keeps whatever position was last
  // written, and the forwarder writes its progress there.
  void start(qint64 lastDelivered, TTCPSurgardIP::Clock clock = {}) {
    target.lastDeliveredID = lastDelivered;
    TTCPSurgardIP::Options o;
    o.iniPath = iniPath;
    o.logDir = dir.path();
    o.clock = std::move(clock);
    o.reader.periodMs = 50;
    o.reader.gaps.graceMs = 60000;
    o.detailLines = detailLines;
    fwd = std::make_unique<TTCPSurgardIP>(target, *manager, &stop, o);
    fwd->start();
  }
  qint64 storedPosition() { return ReadSurgardTarget(iniPath, "7").lastDeliveredID; }
  // Gives an empty string when the log cannot be opened, so the contains() checks fail instead of
  // crashing.
  QString logText() {
    QFile f(fwd->logFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  QStringList expectedLines(int from, int to) {
    QStringList out;
    for (int n = from; n <= to; ++n) out << lineOf(n);
    return out;
  }

  TestDatabase db{"fwd"};
  QTemporaryDir dir;
  TSurgardTcpReceiver receiver;
  std::unique_ptr<TDBManager> manager;
  TStopSignal stop;
  QString iniPath;
  TSurgardTarget target;
  std::unique_ptr<TTCPSurgardIP> fwd;
  bool detailLines = false;
};

}  // namespace

// With the default fields (format 5, receiver 01, unit 1, prefix 18), 123418113001001 becomes 5011
// 18 followed by account 1234, then E for qualifier 1, then event 130, partition 01 and zone 001.
// Qualifier 3 gives R. A one-character receiver cannot be converted.
TEST(SurgardConversion, LinesFromContactIdTexts) {
  struct Case {
    const char* cid;
    TSurgardLineFields fields;
    const char* line;  // empty: cannot be converted
  };
  TSurgardLineFields other;
  other.format = "3";
  other.receiver = "12";
  other.unit = "4";
  other.prefix = "AB";
  TSurgardLineFields shortReceiver;
  shortReceiver.receiver = "1";
  const Case kCases[] = {
      {"123418113001001", {}, "5011 181234E13001001"},
      {"1234181130010017", {}, "5011 181234E13001001"},  // the checksum is not sent
      {"123418313001001", {}, "5011 181234R13001001"},
      {"123418113001001", other, "3124 AB1234E13001001"},
      {"12341811300100", {}, ""},                        // 14 characters
      {"", {}, ""},
      {"123418113001001", shortReceiver, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cid);
    EXPECT_EQ(ContactIdToSurgardLine(QString::fromLatin1(c.cid), c.fields), QString::fromLatin1(c.line));
  }
}

// Archived rows 101 to 150 and live rows 151 to 160 must arrive as one sequence in id order,
// starting after position 100. The pause after the 60 lines lets any extra or repeated line show
// up before the comparison.
TEST_F(Forwarding, ArchiveThenLiveInIdOrderOneLineEach) {
  archived(101, 150);
  live(151, 160);
  start(100);
  ASSERT_TRUE(receiver.waitLines(60, 15000));
  QThread::msleep(300);
  EXPECT_EQ(receiver.lines(), expectedLines(101, 160));
  // Stopping first makes the stored position final before it is checked.
  fwd->stop();
  EXPECT_EQ(storedPosition(), 160);
  const TTCPSurgardInfo i = fwd->snapshot();
  EXPECT_EQ(i.delivered, 60);
  EXPECT_EQ(i.deliveryErrors, 0);
  EXPECT_TRUE(logText().contains("TEventReader: reading 5000 event(s) starting from 100"));
  EXPECT_TRUE(logText().contains("[sgn]"));
}

// The detailed lines of each event come in order, the last event's "delivered" line as soon as
// the link falls quiet, not at the next event or the stop.
TEST_F(Forwarding, DetailedLinesInOrderTheLastOneWhenTheLinkFallsQuiet) {
  archived(101, 103);
  detailLines = true;
  start(100);
  ASSERT_TRUE(receiver.waitLines(3, 15000));
  QStringList lines;
  // Polls the log for up to about five seconds, until the six wanted lines appear.
  for (int tries = 0; tries < 100; ++tries) {
    lines.clear();
    for (const QString& l : logText().split("\r\n"))
      if (l.contains("delivering event") || l.contains("event successfully delivered")) lines << l.section(" # ", 1);
    if (lines.size() >= 6) break;
    QThread::msleep(50);
  }
  QStringList expected;
  for (int n = 101; n <= 103; ++n)
    expected << QStringLiteral("delivering event %1 (%2=%3)...").arg(lineOf(n)).arg(n).arg(cid(n))
             << QStringLiteral("event successfully delivered");
  EXPECT_EQ(lines, expected);
}

// Each refusal ends that connection's attempt: the second event is sent again on a new connection.
// That gives four lines, two connections, one delivery error and three deliveries.
TEST_F(Forwarding, BadAnswersResendTheSameEvent) {
  struct Case {
    const char* name;
    TSurgardTcpReceiver::Answer answer;
    const char* logLine;
  };
  const Case kCases[] = {
      {"NAK", TSurgardTcpReceiver::Answer::Nak, "invalid ACK: 0x15 (must be 0x06)"},
      {"garbage", TSurgardTcpReceiver::Answer::Garbage, "invalid ACK: 0x7A (must be 0x06)"},
      {"closed", TSurgardTcpReceiver::Answer::Close, "unable to read ACK"},
      {"silent", TSurgardTcpReceiver::Answer::Silent, "recv() failed: ACK timed out"},
  };
  // Each case uses ids ten apart, so rows left by earlier cases stay below the new starting
  // position.
  int base = 200;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // This test uses its own receiver per case, so the fixture's receiver is not needed.
    receiver.stop();
    TSurgardTcpReceiver r;
    ASSERT_TRUE(r.listen());
    target.port = r.port();
    archived(base + 1, base + 3);
    // The second event is refused once, then acknowledged.
    r.setPolicy([&](const QString&, int index) {
      return index == 1 ? c.answer : TSurgardTcpReceiver::Answer::Ack;
    });
    start(base);
    ASSERT_TRUE(r.waitLines(4, 10000));
    QThread::msleep(300);
    const QStringList want{lineOf(base + 1), lineOf(base + 2), lineOf(base + 2), lineOf(base + 3)};
    EXPECT_EQ(r.lines(), want);
    EXPECT_EQ(r.connections(), 2);
    fwd->stop();
    EXPECT_EQ(fwd->snapshot().deliveryErrors, 1);
    EXPECT_EQ(fwd->snapshot().delivered, 3);
    EXPECT_TRUE(logText().contains(c.logLine)) << logText().toStdString();
    EXPECT_EQ(storedPosition(), base + 3);
    // The forwarder is destroyed before its receiver stops, and the next start builds a new one.
    fwd.reset();
    r.stop();
    base += 10;
  }
}

// The clock is driven by hand: after 30000 quiet ticks no keep-alive is sent, and after 31000
// exactly one is.
TEST_F(Forwarding, KeepAliveAfterMoreThanThirtyQuietSeconds) {
  std::atomic<qint64> now{1000000};
  receiver.setAckKeepAlive(true);  // an answer to the keep-alive must not pass for an event's ACK
  start(0, [&] { return now.load(); });
  QThread::msleep(400);
  now += 30000;
  QThread::msleep(600);
  EXPECT_EQ(receiver.keepAlives(), 0);
  now += 1000;
  ASSERT_TRUE(receiver.waitKeepAlives(1, 3000));
  QThread::msleep(300);
  EXPECT_EQ(receiver.keepAlives(), 1);
  // An event after the keep-alive's ACK is acknowledged by its own ACK.
  receiver.setPolicy([](const QString&, int index) {
    return index == 0 ? TSurgardTcpReceiver::Answer::Nak : TSurgardTcpReceiver::Answer::Ack;
  });
  live(1, 1);
  ASSERT_TRUE(receiver.waitLines(2, 5000));
  EXPECT_EQ(receiver.lines(), (QStringList{lineOf(1), lineOf(1)}));
}

// The second run starts from what the first stored, 305, so the receiver collects 301 to 308
// across both runs with no repeats.
TEST_F(Forwarding, RestartContinuesFromTheStoredPosition) {
  archived(301, 305);
  ASSERT_TRUE(WriteLastDeliveredId(iniPath, "7", 300).ok());
  start(ReadSurgardTarget(iniPath, "7").lastDeliveredID);
  ASSERT_TRUE(receiver.waitLines(5, 10000));
  fwd->stop();
  EXPECT_EQ(storedPosition(), 305);
  archived(306, 308);
  fwd.reset();
  start(ReadSurgardTarget(iniPath, "7").lastDeliveredID);
  ASSERT_TRUE(receiver.waitLines(8, 10000));
  QThread::msleep(300);
  EXPECT_EQ(receiver.lines(), expectedLines(301, 308));
}

// Row 402 has an 8-character text and is counted as skipped. Row 403 has empty text and is neither
// sent nor counted. The position still moves past both to 404.
TEST_F(Forwarding, ShortContactIdIsSkippedAndCounted) {
  archived(401, 401);
  ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, str1) values (402, 1234, '12341811')"));
  ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, str1) values (403, 1234, '')"));
  archived(404, 404);
  start(400);
  ASSERT_TRUE(receiver.waitLines(2, 10000));
  QThread::msleep(300);
  EXPECT_EQ(receiver.lines(), (QStringList{lineOf(401), lineOf(404)}));
  fwd->stop();
  EXPECT_EQ(fwd->snapshot().skipped, 1);
  EXPECT_EQ(storedPosition(), 404);
  EXPECT_TRUE(logText().contains("TEventReader: unable to convert event to Surgard (402=12341811)"));
}

// While 501 is uncommitted, 502 is sent but the position stays at 500. After a restart 502 goes
// out again. After the commit, and the archive copy of 501, 501 is sent exactly once and the
// position reaches 502. The long pause gives time for a second copy of 501 to show up.
TEST_F(Forwarding, LateCommittedLowerIdIsDeliveredOnce) {
  live(500, 500);
  start(499);
  ASSERT_TRUE(receiver.waitLines(1, 10000));
  // A transaction takes id 501 and commits only after 502 was stored and delivered.
  auto late = db.connect();
  ASSERT_TRUE(late);
  TDBTransaction tx(*late);
  ASSERT_TRUE(tx.started());
  ASSERT_TRUE(late->exec("insert into sgn (id_obj, str1) values (1234, :s)", {{"s", cid(501)}}));
  const qint64 lateId = late->lastInsertId();
  ASSERT_EQ(lateId, 501);
  ASSERT_TRUE(db.conn().exec("insert into sgn (id_obj, str1) values (1234, :s)", {{"s", cid(502)}}));
  ASSERT_TRUE(receiver.waitLines(2, 10000));
  QThread::msleep(300);
  fwd->stop();
  // Nothing at or above the open id is recorded as done while it may still come.
  EXPECT_EQ(storedPosition(), 500);
  fwd.reset();
  start(500);  // ... so a restart before it commits would not lose it either
  ASSERT_TRUE(receiver.waitLines(3, 10000));  // 502 again: delivered but not recorded
  ASSERT_TRUE(tx.commit());
  // The archive copy may also bring it in meanwhile: it must still go out once.
  ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, str1) values (501, 1234, :s)", {{"s", cid(501)}}));
  ASSERT_TRUE(receiver.waitLines(4, 10000));
  QThread::msleep(1500);
  EXPECT_EQ(receiver.lines(), (QStringList{lineOf(500), lineOf(502), lineOf(502), lineOf(501)}));
  fwd->stop();
  EXPECT_EQ(storedPosition(), 502);
}
