/*
 * Accepts TCP connections for terminals and runs each one, built by the factory, on its own small
 * detached thread. The live connections and their count sit in a TLiveSet shared by the listener
 * and every connection thread. The threads keep that set alive through shared_ptr, so it can
 * outlive the listener, whose owner pointer the destructor clears. listen opens the socket and
 * starts the accept thread. stop ends accepting, asks every connection to close and waits a
 * bounded time.
 */
#include "gathex/net/terminallistener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include "gathex/core/serverstate.h"
#include "gathex/net/smallthread.h"
#include "shared/log/logger.h"

TTerminalListener::TTerminalListener(TLogger& log, QString name)
    : m_log(log), m_name(std::move(name)), m_live(std::make_shared<TLiveSet>()) {
  m_live->owner = this;
}

TTerminalListener::~TTerminalListener() {
  stop();
  // Cleared under the lock so that connection threads still finishing after stop gave up no longer
  // report counts to a destroyed listener.
  std::lock_guard g(m_live->lock);
  m_live->owner = nullptr;
}

bool TTerminalListener::listen(int port, const QString& bindAddress, int socketsCount,
                               const TStopSignal* stopSignal, Factory factory, QString* error) {
  stop();
  m_socketsCount = socketsCount;
  m_stop = stopSignal;
  m_factory = std::move(factory);
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    m_log.WriteLine(m_name + " listener: " + text);
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  };
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  int one = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, bindAddress.toLatin1().constData(), &addr.sin_addr) != 1)
    return fail("bad address " + bindAddress);
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listenFd, SOMAXCONN) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  socklen_t len = sizeof addr;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Port 0 lets the system choose; m_port then holds the port actually bound.
  m_port = ntohs(addr.sin_port);
  m_accepting = true;
  m_acceptThread = std::thread([this] { acceptLoop(); });
  m_log.WriteLine(m_name + " listener on port " + QString::number(m_port));
  return true;
}

void TTerminalListener::acceptLoop() {
  auto running = [this] { return m_accepting && !TerminalStop(m_stop).isRaised(); };
  while (m_accepting) {
    pollfd p{m_listenFd, POLLIN, 0};
    // The 100 ms timeout lets the loop notice m_accepting turning false within about that time.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors: the pending connection stays queued, so pausing keeps the loop from
      // spinning.
      if (errno == EMFILE || errno == ENFILE) QThread::msleep(100);
      continue;
    }
    // A connection over the limit or arriving during a stop is accepted and closed at once. For
    // example, socketsCount 1000 with 1000 live refuses the next one.
    if (!running() || m_live->count.load() >= m_socketsCount) {
      ++m_refused;
      ::close(fd);
      continue;
    }
    serve(fd);
  }
}

void TTerminalListener::serve(int fd) {
  const int number = ++m_runningNumber;
  std::shared_ptr<TTerminalConnection> conn = m_factory(fd, number);
  std::shared_ptr<TLiveSet> live = m_live;
  // Captures the live set rather than this, so the connection thread can call it after the
  // listener is gone; a negative count is reported as 0.
  auto changed = [live](int delta) {
    std::lock_guard g(live->lock);
    const int now = live->count += delta;
    if (live->owner) live->owner->countChanged(now < 0 ? 0 : now);
  };
  {
    std::lock_guard g(live->lock);
    // Registered and counted before its thread starts, so both the limit check and stop see it.
    live->connections.push_back(conn);
  }
  changed(+1);
  const bool started = StartSmallThread([live, conn, changed] {
    conn->run();
    {
      std::lock_guard g(live->lock);
      live->connections.remove(conn);
    }
    changed(-1);
  });
  if (!started) {
    m_log.WriteLine(m_name + " listener: no thread for a new connection");
    {
      std::lock_guard g(live->lock);
      live->connections.remove(conn);
    }
    changed(-1);
  }
}

// Other connections of the same object are collected under the lock, then asked to close and
// waited for outside it. The wait for each ends once its object id changes or the caller's own
// connection starts closing. A caller not in the list waits only for the object id.
void TTerminalListener::closeOthers(int objectId, const void* self) {
  std::list<std::shared_ptr<TTerminalConnection>> others;
  const TTerminalConnection* me = nullptr;
  {
    std::lock_guard g(m_live->lock);
    for (const auto& c : m_live->connections) {
      if (c.get() == self) me = c.get();
      else if (c->objectId() == objectId) others.push_back(c);
    }
  }
  for (const auto& c : others) c->requestClose();
  // Two log-ins of one object at the same moment close each other; neither waits for ever.
  for (const auto& c : others)
    while (c->objectId() == objectId && !(me && me->closing())) QThread::msleep(m_replaceWaitMs);
}

void TTerminalListener::stop(const std::function<void(int)>& progress) {
  if (m_listenFd < 0) return;
  m_accepting = false;
  // The accept thread is joined first, so no new connection joins the list while the others are
  // closed.
  if (m_acceptThread.joinable()) m_acceptThread.join();
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    {
      std::lock_guard g(m_live->lock);
      // Asked again on every 50 ms pass; progress gets the number still running.
      for (const auto& c : m_live->connections) c->requestClose();
    }
    const int left = m_live->count.load();
    if (left <= 0) break;
    if (waited.elapsed() > m_stopTimeoutMs) {
      m_log.WriteLine(m_name + QString::asprintf(" listener: %d connection(s) still busy after %d ms; "
                                                 "not waiting for them any longer", left, m_stopTimeoutMs));
      break;
    }
    if (progress) progress(left);
    QThread::msleep(50);
  }
  ::close(m_listenFd);
  m_listenFd = -1;
  m_log.WriteLine(m_name + " listener stopped");
}
