/*
 * Checks the server state helpers: exact parsing of the -iV switch, the run log folder name, TCP
 * keep-alive options on a raw socket, and that ServerRunning and the process stop signal are one
 * state.
 */
#include <QDateTime>
#include <QElapsedTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gathex/core/serverstate.h"

TEST(ServerState, OnlyTheExactSwitchIVIsRecognised) {
  struct Case { QStringList args; bool on; };
  const Case kCases[] = {
      {{"gathex"}, false},
      {{"gathex", "-iV"}, true},
      {{"gathex", "--headless", "-iV", "--ini=/x/Server.ini"}, true},
      {{"gathex", "-iv"}, false},
      {{"gathex", "-IV"}, false},
      {{"gathex", "x-iV"}, false},
      {{"gathex", "-iV "}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(ParseCommandLine(c.args), c.on);
    // The parse also sets ForceNewTerminalFeatures, so each case leaves the flag at its own
    // result.
    EXPECT_EQ(ForceNewTerminalFeatures.load(), c.on);
  }
}

TEST(ServerState, RunLogFolderHasNoColons) {
  const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
  const QString dir = BuildRunLogDir("/var/log/gathex", t);
  // The date is written as dd.MM.yyyy and the time as hh.mm.ss, with dots and a closing slash. A
  // base that already ends in a slash gives the same path.
  EXPECT_EQ(dir, "/var/log/gathex/02.01.2026/03.04.05/");
  EXPECT_EQ(BuildRunLogDir("/var/log/gathex/", t), dir);
}

TEST(ServerState, KeepAliveTimesAreSetInSeconds) {
  struct Case { int timeoutSec; int keepAlive; int idle; };
  // A time-out turns keep-alive on with that idle time and a 1 s interval. A time-out of 0 turns
  // it off, and idle is then not read.
  const Case kCases[] = {{45, 1, 45}, {600, 1, 600}, {0, 0, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.timeoutSec);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SetKeepAlive(fd, c.timeoutSec));
    int on = -1, idle = -1, interval = -1;
    socklen_t len = sizeof(int);
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    EXPECT_EQ(on != 0, c.keepAlive != 0);
    if (c.keepAlive) {
      ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
      ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
      EXPECT_EQ(idle, c.idle);
      EXPECT_EQ(interval, 1);
    }
    ::close(fd);
  }
}

// The running flag that older code reads is the process's stop signal: raising the signal drops
// the flag, and a pause on it ends at once.
TEST(ServerState, RunningFlagIsTheStopSignal) {
  ServerRunning = true;
  EXPECT_FALSE(ServerStopSignal().isRaised());
  EXPECT_TRUE(ServerRunning.load());
  auto raiser = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ServerStopSignal().raise();
  });
  QElapsedTimer clock;
  clock.start();
  // Returns false because the stop ended the hour-long pause after about 100 ms, well under the 5
  // s bound.
  EXPECT_FALSE(PauseWhileRunning(3600 * 1000));
  EXPECT_LT(clock.elapsed(), 5000);
  raiser.join();
  EXPECT_FALSE(ServerRunning);
  EXPECT_FALSE(ServerStopSignal().runningFlag().load());
  ServerRunning = true;
  // With the flag set again, a 10 ms pause runs out and returns true.
  EXPECT_TRUE(PauseWhileRunning(10));
  // Clearing the flag raises the signal, the other direction of the same state.
  ServerRunning = false;
  EXPECT_TRUE(ServerStopSignal().isRaised());
}
