#include "gathex/net/vistrel5server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>

#include "gathex/core/serverstate.h"
#include "gathex/net/smallthread.h"
#include "shared/log/logger.h"

TVistrel5Server::TVistrel5Server(TLogger& log) : m_log(log) {}

TVistrel5Server::~TVistrel5Server() { stop(); }

bool TVistrel5Server::start(const TVistrel5Settings& settings, const QString& bindAddress,
                            QString* error) {
  stop();
  m_settings = settings;
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    m_log.WriteLine("Vistrel-5 listener: " + text);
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
  addr.sin_port = htons(static_cast<uint16_t>(settings.port));
  if (::inet_pton(AF_INET, bindAddress.toLatin1().constData(), &addr.sin_addr) != 1)
    return fail("bad address " + bindAddress);
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listenFd, 1024) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  socklen_t len = sizeof addr;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_settings.port = m_port;
  m_accepting = true;
  m_acceptThread = std::thread([this] { acceptLoop(); });
  Vistrel5ListenPort = m_port;
  m_log.WriteLine("Vistrel-5 listener on port " + QString::number(m_port));
  return true;
}

void TVistrel5Server::acceptLoop() {
  auto running = [this] {
    return m_accepting && (m_settings.running ? m_settings.running() : ServerRunning.load());
  };
  while (m_accepting) {
    pollfd p{m_listenFd, POLLIN, 0};
    const int r = ::poll(&p, 1, 100);
    if (r <= 0) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) QThread::msleep(100);
      continue;
    }
    if (!running() || m_count.load() >= m_settings.socketsCount) {
      ++m_refused;
      ::close(fd);
      continue;
    }
    serve(fd);
  }
}

void TVistrel5Server::serve(int fd) {
  const int number = ++m_runningNumber;
  auto conn = std::make_shared<TVistrel5Connection>(fd, m_settings, number, this);
  {
    std::lock_guard g(m_lock);
    m_connections.push_back(conn);
  }
  ++m_count;
  Vistrel5Connections = m_count.load();
  const bool started = StartSmallThread([this, conn] {
    conn->run();
    {
      std::lock_guard g(m_lock);
      m_connections.remove(conn);
    }
    const int left = --m_count;
    Vistrel5Connections = left < 0 ? 0 : left;
  });
  if (!started) {
    m_log.WriteLine("Vistrel-5 listener: no thread for a new connection");
    {
      std::lock_guard g(m_lock);
      m_connections.remove(conn);
    }
    --m_count;
  }
}

void TVistrel5Server::closeOthers(int objectId, const void* self) {
  std::list<std::shared_ptr<TVistrel5Connection>> others;
  {
    std::lock_guard g(m_lock);
    for (const auto& c : m_connections)
      if (c.get() != self && c->objectId() == objectId) others.push_back(c);
  }
  for (const auto& c : others) c->requestClose();
  for (const auto& c : others)
    while (c->objectId() == objectId) QThread::msleep(m_settings.timeouts.replaceWaitStepMs);
}

void TVistrel5Server::stop(const std::function<void(int)>& progress) {
  if (m_listenFd < 0) return;
  m_accepting = false;
  if (m_acceptThread.joinable()) m_acceptThread.join();
  {
    std::lock_guard g(m_lock);
    for (const auto& c : m_connections) c->requestClose();
  }
  while (m_count.load() > 0) {
    if (progress) progress(m_count.load());
    QThread::msleep(50);
    std::lock_guard g(m_lock);
    for (const auto& c : m_connections) c->requestClose();
  }
  ::close(m_listenFd);
  m_listenFd = -1;
  Vistrel5ListenPort = 0;
  m_log.WriteLine("Vistrel-5 listener stopped");
}
