// What a hostile or broken peer can cost the DC-09 receiver: connections per address, frame
// length and time, silence, datagram floods; none of it stores anything or stops honest panels.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <memory>
#include <vector>

#include "gathex/intake/contactid.h"
#include "gathex/dc09/dc09limits.h"
#include "tests/gathex/dc09/dc09fixture.h"

namespace {

class Dc09Bounds : public ::testing::Test {
 protected:
  // Every test starts with object 1234 and its account "1234" in clear, then starts the receiver
  // with the test's adjustments.
  void start(const std::function<void(TDc09Settings&)>& adjust = {}) {
    ASSERT_TRUE(f.db().ok()) << f.db().error().toStdString();
    f.addObject(1234);
    f.addAccount("1234", 1234);
    ASSERT_TRUE(f.start(adjust));
  }
  // An honest panel still gets its event stored and acknowledged.
  void honestPanelIsServed(bool udp, int zone) {
    TDc09Panel panel = Dc09PanelOf(f, "1234");
    // A default TDc09Key reads the reply in clear. The row count checks that the panel's event
    // reached sgn.
    EXPECT_EQ(ReadDc09Reply(f.over(udp, panel.contactId(1, 130, 1, zone)), TDc09Key()).token, "ACK");
    EXPECT_EQ(f.stored(BuildContactIdText(1234, 130, 1, 1, zone)), 1);
  }
  std::unique_ptr<TDc09TcpClient> connect() {
    auto c = std::make_unique<TDc09TcpClient>();
    // Returns null when the TCP connection cannot be made.
    return c->connectTo("127.0.0.1", f.receiver().tcpPort()) ? std::move(c) : nullptr;
  }
  Dc09Fixture f{"dc09bounds"};
};

}  // namespace

TEST_F(Dc09Bounds, ConnectionsPerAddressAreBounded) {
  start([](TDc09Settings& s) { s.maxPerAddress = 2; });
  auto a = connect(), b = connect();
  ASSERT_TRUE(a && b);
  TDc09Panel panel = Dc09PanelOf(f, "1234");
  EXPECT_EQ(ReadDc09Reply(a->exchange(panel.supervision()), TDc09Key()).token, "ACK");
  EXPECT_EQ(ReadDc09Reply(b->exchange(panel.supervision()), TDc09Key()).token, "ACK");
  auto third = connect();
  ASSERT_TRUE(third);
  // The TCP connect itself succeeds, but the receiver closes the connection within 3 s.
  EXPECT_TRUE(third->waitClosed(3000));
  a->close();
  // The slot comes back once the connection is gone.
  QElapsedTimer t;
  t.start();
  QByteArray answer;
  while (answer.isEmpty() && t.elapsed() < 3000) answer = f.overTcp(panel.supervision(), 1000);
  EXPECT_EQ(ReadDc09Reply(answer, TDc09Key()).token, "ACK");
}

TEST_F(Dc09Bounds, OversizedSlowAndSilentPeersAreClosed) {
  start();
  struct Case {
    const char* name;
    QByteArray bytes;
    int closedWithinMs;
  };
  // Each bound sits above the fixture's time-outs of 1500 ms per frame and 3 s idle. The check
  // allows 2 s more on top.
  const Case kCases[] = {
      {"frame beyond the length bound", "\n" + QByteArray(kDc09MaxFrameBytes + 100, 'A'), 3000},
      {"frame begun and never finished", "\n73C0003B\"ADM-CID\"0009L0#1234[", 4000},
      {"nothing at all", "", 6000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto peer = connect();
    ASSERT_TRUE(peer);
    if (!c.bytes.isEmpty()) ASSERT_TRUE(peer->send(c.bytes));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(peer->waitClosed(c.closedWithinMs + 2000));
    EXPECT_LT(t.elapsed(), c.closedWithinMs + 2000);
  }
  // None of the closed peers left a row.
  EXPECT_EQ(f.count("select count(*) from sgn"), 0);
  honestPanelIsServed(false, 1);
}

TEST_F(Dc09Bounds, SeveralFramesOnOneConnectionAreAnsweredInTurn) {
  start();
  auto c = connect();
  ASSERT_TRUE(c);
  TDc09Panel panel = Dc09PanelOf(f, "1234");
  QByteArray all;
  for (int zone = 1; zone <= 5; ++zone) all += panel.contactId(1, 130, 1, zone);
  // Sits between the fifth Contact ID frame and the supervision, so the supervision must still be
  // answered as the sixth.
  all += "\n\r";  // an empty line is no frame and gets no answer
  all += panel.supervision();
  ASSERT_TRUE(c->send(all));
  for (int n = 1; n <= 6; ++n) {
    const TDc09Reply r = ReadDc09Reply(c->answer(5000), TDc09Key());
    EXPECT_EQ(r.token, "ACK");
    // Answers come in the order sent, and the n-th carries sequence n.
    EXPECT_EQ(r.sequence, n);
  }
  for (int zone = 1; zone <= 5; ++zone) EXPECT_EQ(f.stored(BuildContactIdText(1234, 130, 1, 1, zone)), 1);
}

TEST_F(Dc09Bounds, RandomBytesAreAnsweredOrDroppedWithoutHarm) {
  start();
  // A fixed seed makes the 40 inputs the same on every run.
  QRandomGenerator random(24);
  for (int i = 0; i < 40; ++i) {
    QByteArray junk(1 + random.bounded(300), Qt::Uninitialized);
    for (char& ch : junk) ch = static_cast<char>(random.bounded(256));
    // Now and then shaped like a frame, to get past the first checks.
    if (i % 3 == 0) junk = "\n" + QByteArray::number(random.bounded(0xFFFF), 16).rightJustified(4, '0') + "0" +
                           QByteArray::number(junk.size(), 16).rightJustified(3, '0') + junk;
    auto c = connect();
    ASSERT_TRUE(c);
    // The next input goes on whether or not an answer comes within 2 s. The same bytes are then
    // sent again as a datagram.
    c->send(junk + "\r");
    c->answer(2000);
    f.overUdp(junk, 200);
  }
  EXPECT_EQ(f.count("select count(*) from sgn"), 0);
  honestPanelIsServed(false, 2);
  honestPanelIsServed(true, 3);
}

TEST_F(Dc09Bounds, DatagramFloodsAreBoundedPerAddress) {
  // One UDP worker, at most 4 per address and a queue of 16, so 500 datagrams cannot all be taken.
  start([](TDc09Settings& s) {
    s.udpWorkers = 1;
    s.maxPerAddress = 4;
    s.udpQueue = 16;
  });
  TDc09UdpClient flood;
  ASSERT_TRUE(flood.open("127.0.0.1", f.receiver().udpPort()));
  TDc09Panel panel = Dc09PanelOf(f, "1234");
  const QByteArray frame = panel.supervision();
  for (int i = 0; i < 500; ++i) flood.send(frame);
  // Longer than any frame: dropped unread.
  flood.send(QByteArray(kDc09MaxFrameBytes + 500, 'A'));
  int answers = 0;
  while (!flood.answer(1500).isEmpty()) ++answers;
  EXPECT_GT(answers, 0);
  // Some frames were answered and some dropped, and the receiver counted the drops.
  EXPECT_LT(answers, 500);
  EXPECT_GT(f.receiver().udpDropped(), 0);
  // After the flood, a panel's datagram is still stored and acknowledged.
  honestPanelIsServed(true, 4);
}

TEST_F(Dc09Bounds, StopIsBoundedWithPeersConnected) {
  start();
  std::vector<std::unique_ptr<TDc09TcpClient>> peers;
  for (int i = 0; i < 20; ++i) {
    peers.push_back(connect());
    ASSERT_TRUE(peers.back());
    // Each peer leaves a frame unfinished, so every connection is mid-frame when the stop comes.
    peers.back()->send("\n73C0003B\"ADM");
  }
  QElapsedTimer t;
  t.start();
  f.stop();
  // Stopping stays under 5 s, the fixture's stopMs, with 20 unfinished frames open.
  EXPECT_LT(t.elapsed(), 5000);
  // Every peer must see its connection closed by the stop.
  for (auto& p : peers) EXPECT_TRUE(p->waitClosed(2000));
}
