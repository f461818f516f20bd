#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <sys/socket.h>
#include <unistd.h>

#include "gathex/net/termsocket.h"

namespace {
// A connected pair: the socket under test and the peer's end.
struct Pair {
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    socket = std::make_unique<TTermSocket>(fds[0]);
    peer = fds[1];
  }
  ~Pair() { ::close(peer); }
  void send(const QByteArray& b) { ASSERT_EQ(::write(peer, b.constData(), b.size()), b.size()); }
  std::unique_ptr<TTermSocket> socket;
  int peer = -1;
};
}  // namespace

// A peer that stops reading fills its window; the writer gives up after the send time-out
// instead of holding its thread.
TEST(TermSocket, WriteToAPeerThatDoesNotReadEndsAfterTheSendTimeOut) {
  Pair p;
  p.socket->setSendTimeout(300);
  QElapsedTimer t;
  t.start();
  QString error;
  EXPECT_FALSE(p.socket->writeAll(QByteArray(16 * 1024 * 1024, 'x'), &error));
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_TRUE(error.contains("send time-out")) << error.toStdString();
}

// A line that never ends is bounded: ordinary lines at the line limit, lines of the long kind
// (packed messages) at their own bound; within the bound the reader waits for the rest.
TEST(TermSocket, LineLimits) {
  struct Case {
    const char* name;
    QByteArray bytes;
    TTermSocket::Read result;
  };
  const Case kCases[] = {
      {"short line", "A\r", TTermSocket::Read::Ok},
      {"ordinary line past the limit", QByteArray(3000, 'x'), TTermSocket::Read::TooLong},
      {"packed message of 7 kB so far", "PACK:" + QByteArray(7000, 'y'), TTermSocket::Read::TimedOut},
      {"packed message past its bound", "PACK:" + QByteArray(9000, 'y'), TTermSocket::Read::TooLong},
      {"marker deep inside a long line", QByteArray(2000, 'z') + "PACK:", TTermSocket::Read::TooLong},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.socket->setMaxLine(1024);
    p.socket->allowLongLines("PACK", 8192);
    p.send(c.bytes);
    QByteArray out;
    EXPECT_EQ(p.socket->readUntil("\r", 300, &out), c.result);
  }
}
