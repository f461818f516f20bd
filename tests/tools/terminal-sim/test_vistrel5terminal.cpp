/*
 * Checks how TVistrel5Terminal, a simulated terminal, sends events and learns which ones the
 * server acknowledged. Events are queued as single or packed messages, and only one unanswered
 * message goes out at a time. An unanswered message is sent again when its time runs out, when it
 * is refused, or after the next log-in. The answers are built with the server's own functions, so
 * both sides must agree on the format. The tests also cover "+SC" marks that acknowledge history
 * records, and events stored in history while there is no connection.
 */
#include <gtest/gtest.h>

#include "gathex/net/packedmessage.h"
#include "gathex/net/v5protocol.h"
#include "shared/log/logger.h"
#include "tools/terminal-sim/vistrel5terminal.h"

namespace {

// Three Contact IDs used as event payloads. Each test queues them in the order kA, kB, kC.
const QDateTime kTime(QDate(2026, 3, 4), QTime(5, 6, 7));
const QString kA = "0101181130010019";
const QString kB = "0101181130010028";
const QString kC = "0101183130010035";

// A terminal in GPRS mode whose acknowledged events are collected.
struct Gprs {
  // Each acknowledged event is recorded as "contactId/via". "\r+gt\r" is the log-in; no message
  // goes out before it.
  explicit Gprs(TV5TerminalSpec spec = {}) : t(std::move(spec)) {
    t.setAckSink([this](const TAckedEvent& e) { acked.append(e.contactId + "/" + e.via); });
    t.connectionOpened();
    t.feed("\r+gt\r");
  }
  TVistrel5Terminal t;
  QStringList acked;
};

// The server's answers to a line, made by the server's own code.
QByteArray singleAck(const QByteArray& line) { return SingleEventAck(SingleEventPayload(SingleEventOf(line))); }
// Drops the five-byte "PACK:" prefix and the last four bytes before unpacking, and returns an
// empty answer if unpacking fails.
QByteArray packedAck(const QByteArray& line) {
  const std::optional<TPackedMessage> m = unPack(line.mid(5).chopped(4), DummyLogger());
  return m ? PackedAck(m->sequence) : QByteArray();
}

}  // namespace

TEST(V5TerminalAcks, AnAnswerAcknowledgesTheEventsOfItsOwnMessageOnly) {
  Gprs g;
  g.t.queueSingle(kTime, kA);
  g.t.queuePacked({{kTime, kB}, {kTime, kC}});
  // The argument is the wait for an answer. With 60000 an outstanding message is still being
  // waited on, and with 0 it is due again.
  const QByteArray single = g.t.nextMessage(60000);
  ASSERT_TRUE(single.startsWith("Ev"));
  EXPECT_TRUE(g.t.nextMessage(60000).isEmpty()) << "one message at a time";

  struct Case {
    const char* what;
    QByteArray answer;
    QStringList acked;
  };
  // The order matters. A foreign acknowledgement and a refusal acknowledge nothing, the matching
  // answer acknowledges kA, and repeating it acknowledges nothing more because the message is
  // already done.
  const Case kCases[] = {
      {"an answer to another message", "+ACK0000009977\r", {}},
      {"a refusal", "+NACK\r", {}},
      {"the answer", singleAck(single), {kA + "/single"}},
      {"the answer repeated", singleAck(single), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    g.acked.clear();
    g.t.feed(c.answer);
    EXPECT_EQ(g.acked, c.acked);
  }
  const QByteArray packed = g.t.nextMessage(60000);
  ASSERT_TRUE(packed.startsWith("PACK:"));
  g.acked.clear();
  // An acknowledgement with the wrong sequence number leaves the packed message outstanding.
  g.t.feed("+ACK" + Hex4(0x7777).toLatin1() + "\r");
  EXPECT_TRUE(g.acked.isEmpty());
  g.t.feed(packedAck(packed));
  EXPECT_EQ(g.acked, QStringList({kB + "/packed", kC + "/packed"}));
  EXPECT_EQ(g.t.unacknowledgedEvents(), 0);
  EXPECT_EQ(g.t.acknowledgedEvents(), 3);
  // The server saw the answers go out as its own checks expect them.
  EXPECT_EQ(ClassifyV5Line(single.chopped(1)), TV5MessageKind::Single);
  EXPECT_TRUE(SingleEventChecksumOk(SingleEventPayload(SingleEventOf(single))));
}

TEST(V5TerminalAcks, AnUnansweredMessageGoesAgainAfterItsTimeAndOnTheNextConnection) {
  Gprs g;
  g.t.queueSingle(kTime, kA);
  const QByteArray first = g.t.nextMessage(60000);
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(g.t.nextMessage(60000).isEmpty());
  EXPECT_EQ(g.t.nextMessage(0), first) << "no answer within the time: the same message again";
  g.t.feed("+NACK\r");
  EXPECT_EQ(g.t.nextMessage(60000), first) << "refused: again at once";

  // Losing the connection keeps the unacknowledged event and sends it again after the next log-in.
  g.t.connectionLost();
  EXPECT_TRUE(g.t.nextMessage(0).isEmpty()) << "nothing goes out before the next log-in";
  EXPECT_EQ(g.t.unacknowledgedEvents(), 1);
  g.t.connectionOpened();
  g.t.feed("\r+gt\r");
  EXPECT_EQ(g.t.nextMessage(60000), first);
  g.t.feed(singleAck(first));
  EXPECT_EQ(g.acked, QStringList({kA + "/single"}));
}

TEST(V5TerminalAcks, MessagesTheCallerSentAreAcknowledgedButNeverRepeated) {
  Gprs g;
  // Returns the line without queueing it, so it is never repeated. Its answer is still honoured
  // while the connection lasts.
  const QByteArray line = g.t.singleMessage(kTime, kA);
  EXPECT_TRUE(g.t.nextMessage(0).isEmpty());
  g.t.feed(singleAck(line));
  EXPECT_EQ(g.acked, QStringList({kA + "/single"}));
  g.t.singleMessage(kTime, kB);
  g.t.connectionLost();
  EXPECT_EQ(g.t.unacknowledgedMessages(), 0) << "forgotten with the connection";
}

TEST(V5TerminalAcks, SentMarksAcknowledgeTheHistoryRecordsTheyPass) {
  TV5TerminalSpec spec;
  // Records 0, 1 and 2 hold kA, kB and kC, and the main pointer stands after the last one.
  for (int r = 0; r < 3; ++r) spec.records.insert(r, V5HistoryRecord(kTime, QStringList{kA, kB, kC}[r]));
  spec.mainPointer = 3;
  Gprs g(spec);
  struct Case {
    const char* mark;
    QStringList acked;
    int waiting;
  };
  // "+SC0002" acknowledges records 0 and 1, and sending it again acknowledges nothing. "+SC0003"
  // then acknowledges record 2. Each mark is answered "\rSC\rOK\r".
  const Case kCases[] = {
      {"\r+SC0002\r", {kA + "/history", kB + "/history"}, 1},
      {"\r+SC0002\r", {}, 1},
      {"\r+SC0003\r", {kC + "/history"}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mark);
    g.acked.clear();
    EXPECT_EQ(g.t.feed(c.mark), "\rSC\rOK\r");
    EXPECT_EQ(g.acked, c.acked);
    EXPECT_EQ(g.t.unacknowledgedEvents(), c.waiting);
  }
}

TEST(V5TerminalAcks, WithoutAConnectionEventsGoIntoTheHistoryMemory) {
  TV5TerminalSpec spec;
  spec.offlineToHistory = true;
  TVistrel5Terminal t(spec);
  // With no connection the event goes into history instead of the message queue.
  t.queueSingle(kTime, kA);  // no connection yet
  EXPECT_EQ(t.unacknowledgedMessages(), 0);
  t.connectionOpened();
  t.feed("\r+gt\r");
  t.queuePacked({{kTime, kB}, {kTime, kC}});
  EXPECT_FALSE(t.nextMessage(60000).isEmpty());
  t.connectionLost();  // unanswered: into history as well
  EXPECT_EQ(t.unacknowledgedMessages(), 0);
  EXPECT_EQ(t.unacknowledgedEvents(), 3);
  t.connectionOpened();
  // C0003 reports the three stored records.
  EXPECT_EQ(t.feed("\r+FP\r"), "\rS0000 C0003\rOK\r");
  const QList<QByteArray> record = t.feed("\r+fer0001\r").trimmed().split('\r');
  ASSERT_FALSE(record.isEmpty());
  const QStringList fields = QString::fromLatin1(record.first()).split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(fields.size(), 4);
  // Record 1 holds the second stored event, kB, so records are numbered from zero. Its Contact ID
  // is the fourth field.
  EXPECT_EQ(fields[3], kB);
}
