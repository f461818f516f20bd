/*
 * Receives DC-09 frames by UDP. start binds the socket and starts one reader thread and at least
 * one worker, all sharing one TState. The reader polls, reads each datagram and queues it under
 * the lock if it passes the length, queue and per-address bounds. Workers take datagrams in order,
 * let the handler store and answer them, send the answer to the sender and give the address's
 * count back. stop clears the queue, wakes every thread and waits for the thread count to reach
 * zero.
 */
#include "gathex/dc09/dc09udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "gathex/core/serverstate.h"
#include "gathex/dc09/dc09addresslimit.h"
#include "gathex/dc09/dc09handler.h"
#include "gathex/dc09/dc09limits.h"
#include "gathex/net/smallthread.h"
#include "shared/log/logger.h"

namespace {
constexpr int kPollMs = 100;
}

// Shared by the reader and the workers, so that a worker still inside a database call when a stop
// gave up waiting finds everything in place; the socket closes with the last of them.
struct TDc09UdpServer::TState {
  struct Datagram {
    QByteArray bytes;
    sockaddr_in from{};
    QString address;
  };
  explicit TState(int perAddress) : limit(perAddress) {}
  ~TState() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  TDc09Settings settings;
  std::unique_ptr<TLogger> log;
  std::shared_ptr<TDc09Handler> handler;
  TDc09AddressLimit limit;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Datagram> queue;
  bool stopping = false;
  int threads = 0;
  std::atomic<qint64> dropped{0};
  std::atomic<qint64> received{0};

  bool running() const { return !TerminalStop(settings.stop).isRaised(); }
  void readLoop();
  void workLoop();
  void drop(const char* why, const QString& address) {
    // Logged now and then only: a flood must not fill the disk either.
    const qint64 n = ++dropped;
    // The first ten drops are logged, then only every thousandth: the 10th and 1000th are logged,
    // the 11th and 999th are not.
    if (n <= 10 || n % 1000 == 0)
      log->WriteLine(QStringLiteral("datagram from %1 dropped (%2); %3 dropped so far").arg(address, QLatin1String(why)).arg(n));
  }
  void threadDone() {
    std::lock_guard g(lock);
    --threads;
    wake.notify_all();
  }
};

void TDc09UdpServer::TState::readLoop() {
  // With MSG_TRUNC, recvfrom returns the datagram's full length even when it is longer than this
  // buffer, and the length check below relies on that. Only sizeof buffer bytes are copied.
  char buffer[kDc09MaxFrameBytes + 64];
  for (;;) {
    {
      std::lock_guard g(lock);
      if (stopping) break;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    char text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    const QString address = QString::fromLatin1(text);
    ++received;
    // While the terminal stop is raised, datagrams are counted as received but are neither queued
    // nor counted as dropped.
    if (!running()) continue;
    if (n > kDc09MaxFrameBytes + 2) {
      drop("too long", address);
      continue;
    }
    std::lock_guard g(lock);
    // The queue bound is checked before the per-address take, so a datagram dropped for a full
    // queue costs its address nothing. Each successful take is given back after handling or in
    // stop.
    if (static_cast<int>(queue.size()) >= settings.udpQueue) {
      drop("queue full", address);
      continue;
    }
    if (!limit.take(address)) {
      drop("too many waiting from this address", address);
      continue;
    }
    queue.push_back({QByteArray(buffer, static_cast<int>(n)), from, address});
    wake.notify_one();
  }
}

void TDc09UdpServer::TState::workLoop() {
  TDc09Source source;
  source.comment = "DC-09 UDP" + QString::number(settings.udpPort);
  TDc09DbSlot slot = handler->slot();
  for (;;) {
    Datagram d;
    {
      std::unique_lock g(lock);
      // The worker returns only when the queue is empty. stop empties it, so after a stop each
      // worker ends once the datagram it holds is done.
      wake.wait(g, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;
      d = std::move(queue.front());
      queue.pop_front();
    }
    try {
      source.phone = d.address;
      const QByteArray answer = handler->handle(d.bytes, source, slot, *log);
      // With MSG_DONTWAIT, a send that cannot go out at once fails. The failure is only logged,
      // and the answer is not sent again.
      if (::sendto(fd, answer.constData(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&d.from), sizeof d.from) < 0)
        log->WriteLine("answer to " + d.address + " not sent: " + QString::fromLocal8Bit(std::strerror(errno)));
    } catch (const std::exception& e) {
      log->WriteLine(QString("##### ___Ошибка___ :") + e.what());
    } catch (...) {
      log->WriteLine("##### ___Ошибка___ :unknown");
    }
    // The count is given back even when the handler or the send threw, so it matches what waits or
    // is being handled.
    limit.give(d.address);
  }
}

TDc09UdpServer::TDc09UdpServer(TLogger& log, std::shared_ptr<TDc09Handler> handler)
    : m_log(log), m_handler(std::move(handler)) {}

TDc09UdpServer::~TDc09UdpServer() { stop(); }

bool TDc09UdpServer::start(const TDc09Settings& settings, const QString& bindAddress, QString* error) {
  stop();
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    m_log.WriteLine("DC-09 UDP: " + text);
    return false;
  };
  auto state = std::make_shared<TState>(settings.maxPerAddress);
  state->settings = settings;
  state->handler = m_handler;
  state->fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (state->fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system pick a free port. getsockname then reads the actual port, which
  // replaces udpPort so the log file name and the workers' source comment show it.
  addr.sin_port = htons(static_cast<uint16_t>(settings.udpPort));
  if (::inet_pton(AF_INET, bindAddress.toLatin1().constData(), &addr.sin_addr) != 1)
    return fail("bad address " + bindAddress);
  if (::bind(state->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(QString::fromLocal8Bit(std::strerror(errno)));
  socklen_t len = sizeof addr;
  ::getsockname(state->fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  state->settings.udpPort = m_port;
  state->log = std::make_unique<TLogger>(settings.logDir + "DC09/UDP " + QString::number(m_port) + ".txt");
  state->log->WriteLine(settings.caption);
  const int workers = qMax(1, settings.udpWorkers);
  // i runs from 0 to workers: thread 0 reads and the others work. udpWorkers 0 still gives one
  // worker, so two threads in all.
  for (int i = 0; i <= workers; ++i) {
    {
      std::lock_guard g(state->lock);
      // Counted before the thread starts, so stop also waits for a thread that has not run yet. A
      // failed start counts it back down.
      ++state->threads;
    }
    const bool reader = i == 0;
    if (!StartSmallThread([state, reader] {
          if (reader) state->readLoop();
          else state->workLoop();
          state->threadDone();
        })) {
      // A worker that fails to start only leaves fewer workers. If the reader fails, start fails,
      // and dropping `state` closes the socket.
      state->threadDone();
      if (reader) return fail("no thread for the datagram reader");
    }
  }
  m_state = state;
  m_log.WriteLine("DC-09 UDP on port " + QString::number(m_port));
  return true;
}

void TDc09UdpServer::stop() {
  if (!m_state) return;
  std::shared_ptr<TState> state = std::move(m_state);
  std::unique_lock g(state->lock);
  state->stopping = true;
  // What waits in the queue is not answered: the panels send it again.
  for (const TState::Datagram& d : state->queue) state->limit.give(d.address);
  state->queue.clear();
  state->wake.notify_all();
  if (!state->wake.wait_for(g, std::chrono::milliseconds(state->settings.timeouts.stopMs),
                            [&] { return state->threads == 0; }))
    m_log.WriteLine(QStringLiteral("DC-09 UDP: %1 worker(s) still busy; not waiting for them any longer").arg(state->threads));
  m_log.WriteLine("DC-09 UDP stopped");
  m_port = 0;
}

// Both counters read 0 once stopped, because stop moves m_state out.
qint64 TDc09UdpServer::dropped() const { return m_state ? m_state->dropped.load() : 0; }
qint64 TDc09UdpServer::received() const { return m_state ? m_state->received.load() : 0; }
