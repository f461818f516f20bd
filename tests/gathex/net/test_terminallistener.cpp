#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gathex/net/terminallistener.h"
#include "shared/log/logger.h"

namespace {

// A connection stuck where closing its socket does not reach it (a database call that hangs).
class StuckConnection : public TTerminalConnection {
 public:
  StuckConnection(int fd, std::atomic<bool>* release, std::atomic<int>* finished)
      : m_fd(fd), m_release(release), m_finished(finished) {}
  ~StuckConnection() override { ::close(m_fd); }
  void run() override {
    while (!m_release->load()) QThread::msleep(10);
    ++*m_finished;
  }
  void requestClose() override {}
  int objectId() const override { return -2; }

 private:
  int m_fd;
  std::atomic<bool>* m_release;
  std::atomic<int>* m_finished;
};

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : -1;
}

}  // namespace

// A service stop may not wait for ever on a connection that does not end: the listener gives up
// after its stop time-out, and the thread that ends later finds its bookkeeping still there.
TEST(TerminalListener, StopIsBoundedAndLateThreadsEndSafely) {
  std::atomic<bool> release{false};
  std::atomic<int> finished{0};
  auto listener = std::make_unique<TTerminalListener>(DummyLogger(), "test");
  listener->setStopTimeout(300);
  QString error;
  TStopSignal stop;
  ASSERT_TRUE(listener->listen(0, "127.0.0.1", 10, &stop,
                               [&](int fd, int) {
                                 return std::make_shared<StuckConnection>(fd, &release, &finished);
                               },
                               &error))
      << error.toStdString();
  const int client = connectTo(listener->port());
  ASSERT_GE(client, 0);
  for (int i = 0; i < 200 && listener->connectionCount() == 0; ++i) QThread::msleep(10);
  ASSERT_EQ(listener->connectionCount(), 1);
  QElapsedTimer t;
  t.start();
  listener->stop();
  EXPECT_LT(t.elapsed(), 3000);
  listener.reset();
  release = true;
  for (int i = 0; i < 200 && finished.load() == 0; ++i) QThread::msleep(10);
  EXPECT_EQ(finished.load(), 1);
  QThread::msleep(50);
  ::close(client);
}
