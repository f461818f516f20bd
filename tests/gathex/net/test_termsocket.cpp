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

// Ordinary lines are bounded; lines of the long kind (packed messages) may run to their own bound.
TEST(TermSocket, LineLimits) {
  struct Case {
    const char* name;
    QByteArray line;
    TTermSocket::Read result;
  };
  const Case kCases[] = {
      {"short line", "A\r", TTermSocket::Read::Ok},
      {"ordinary line over the limit", QByteArray(3000, 'x') + "\r", TTermSocket::Read::TooLong},
      {"packed message of 7 kB", "PACK:" + QByteArray(7000, 'y') + "OK\r", TTermSocket::Read::Ok},
      {"packed message over its bound", "PACK:" + QByteArray(9000, 'y') + "OK\r", TTermSocket::Read::TooLong},
      {"marker deep inside a long line", QByteArray(2000, 'z') + "PACK:" + "OK\r", TTermSocket::Read::TooLong},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.socket->setMaxLine(1024);
    p.socket->allowLongLines("PACK", 8192);
    p.send(c.line);
    QByteArray out;
    const QByteArray terminator = c.line.startsWith("PACK") ? "OK\r" : "\r";
    EXPECT_EQ(p.socket->readUntil(terminator, 2000, &out), c.result);
  }
}
