/*
 * Drives all members in the calling thread through one epoll instance, each member with a
 * non-blocking socket and its own TVistrel5Terminal. pump reads what has arrived, lets each
 * terminal answer server commands, counts +ACK/+NACK and their latencies, then sends the next
 * queued message. Every 100 ms it reconnects members whose pause is over and repeats queued
 * messages. Every second it sends keep-alives and leftover output. Every ended connection goes
 * through closeMember, which also sets the next reconnect time. Output collects in each member's
 * out buffer, and flush drains it as far as the socket accepts.
 */
#include "tools/terminal-sim/terminalswarm.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>

// One terminal with its socket. index is its place in m_members and the epoll tag that maps an
// event back to it.
struct TV5Swarm::Member {
  explicit Member(const TV5TerminalSpec& spec) : terminal(spec) {}
  TVistrel5Terminal terminal;
  int index = 0;
  int fd = -1;
  bool open = false;
  QByteArray out;
  std::deque<qint64> sentAt;  // monotonic ns of events sent at once, not yet acknowledged
  qint64 lastSent = 0;        // monotonic ns of the last message
  qint64 reconnectAt = -1;    // monotonic ns of the next connection attempt; -1: none due
  int failures = 0;           // connections in a row that ended before GPRS mode
};

namespace {
// Monotonic nanoseconds, measured from the first call, when the shared timer starts.
qint64 monoNs() {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return t.nsecsElapsed();
}
}  // namespace

TV5Swarm::TV5Swarm(const QString& host, int port) : m_host(host), m_port(port) {
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
}

TV5Swarm::~TV5Swarm() {
  for (auto& m : m_members)
    if (m->fd >= 0) ::close(m->fd);
  if (m_epoll >= 0) ::close(m_epoll);
}

int TV5Swarm::add(const TV5TerminalSpec& spec) {
  auto m = std::make_unique<Member>(spec);
  m->index = static_cast<int>(m_members.size());
  // The sink runs inside the terminal's feed on the pump thread, so the counter and the journal
  // see each acknowledgement as soon as the terminal reads it.
  m->terminal.setAckSink([this](const TAckedEvent& e) {
    ++m_acknowledgedEvents;
    if (m_journal) m_journal->record(e);
  });
  m_members.push_back(std::move(m));
  return m_members.back()->index;
}

void TV5Swarm::setReconnect(int minMs, int maxMs) {
  m_reconnectMinMs = std::max(0, minMs);
  m_reconnectMaxMs = std::max(m_reconnectMinMs, maxMs);
}

bool TV5Swarm::connectMember(Member& m) {
  // Clearing reconnectAt first keeps the reconnect scan in pump from trying the same member again
  // while this attempt is open.
  m.reconnectAt = -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(m_port));
  ::inet_pton(AF_INET, m_host.toLatin1().constData(), &addr.sin_addr);
  m.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m.fd < 0) return false;
  // The terminal is reset for a new connection before connect completes, so no server command can
  // reach stale state.
  m.terminal.connectionOpened();
  m.open = true;
  // A non-blocking connect normally returns EINPROGRESS. Any other failure closes at once, and
  // with reconnect on, closeMember then schedules the next try.
  if (::connect(m.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    closeMember(m, false);
    return false;
  }
  // Only readability is watched. Writes are tried directly, and anything left over is retried from
  // pump.
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.u32 = static_cast<uint32_t>(m.index);
  ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m.fd, &ev);
  return true;
}

int TV5Swarm::connectSome(int count) {
  int started = 0;
  // m_nextToConnect only moves forward, so this starts each member at most once; later connections
  // come from the reconnect scan in pump.
  while (started < count && m_nextToConnect < size()) {
    Member& m = *m_members[m_nextToConnect++];
    if (m.fd >= 0) continue;
    if (connectMember(m)) ++started;
  }
  return started;
}

void TV5Swarm::closeMember(Member& m, bool byServer) {
  if (m.fd >= 0) {
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m.fd, nullptr);
    ::close(m.fd);
  }
  m.fd = -1;
  // Only connections this side still held open are counted; abort and closeAll pass false.
  if (m.open && byServer) ++m_closedByServer;
  // The terminal drops or re-queues its messages here, before the member can connect again.
  if (m.open) m.terminal.connectionLost();
  m.open = false;
  m.out.clear();
  m.sentAt.clear();
  if (m_reconnectMinMs > 0 && !m_closing) {
    // Back off while the server stays away, with jitter so that the terminals do not all
    // knock at the same moment.
    const int shift = std::min(m.failures, 6);
    // With min 500, max 8000 and failures 3, base is min(4000, 8000) = 4000 and jitter is 0..2000,
    // so the next try comes 2000..4000 ms from now. The cap of 6 on the shift stops the doubling
    // at min << 6.
    const qint64 base = std::min<qint64>(qint64(m_reconnectMinMs) << shift, m_reconnectMaxMs);
    const qint64 jitter = QRandomGenerator::global()->bounded(base / 2 + 1);
    m.reconnectAt = monoNs() + (base / 2 + jitter) * 1000000LL;
    // failures goes back to 0 only when a connection reaches GPRS mode in onReadable.
    ++m.failures;
  }
}

void TV5Swarm::closeAll() {
  // Setting m_closing first keeps closeMember from scheduling any reconnect.
  m_closing = true;
  for (auto& m : m_members) {
    m->reconnectAt = -1;
    if (m->fd >= 0) closeMember(*m, false);
  }
}

void TV5Swarm::flush(Member& m) {
  while (!m.out.isEmpty() && m.fd >= 0) {
    const ssize_t n = ::send(m.fd, m.out.constData(), m.out.size(), MSG_NOSIGNAL);
    // On EAGAIN or a broken socket the unsent remainder stays in out.
    if (n <= 0) break;  // the rest goes with the next pump
    m.out.remove(0, static_cast<int>(n));
  }
}

void TV5Swarm::sendQueued(Member& m) {
  if (m.fd < 0) return;
  const QByteArray next = m.terminal.nextMessage(m_resendMs);
  if (next.isEmpty()) return;
  m.out += next;
  m.lastSent = monoNs();
  ++m_sent;
}

void TV5Swarm::onReadable(Member& m) {
  char buf[4096];
  // Reads until the socket would block, so a burst of data is handled in one pass.
  for (;;) {
    const ssize_t n = ::recv(m.fd, buf, sizeof buf, 0);
    if (n == 0) {
      closeMember(m, true);
      return;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        closeMember(m, true);
        return;
      }
      break;
    }
    // The terminal's answers to server commands are queued behind any output not yet flushed.
    m.out += m.terminal.feed(QByteArray(buf, static_cast<int>(n)));
  }
  if (m.terminal.inGprsMode()) m.failures = 0;
  for (const QByteArray& a : m.terminal.takeAnswers()) {
    const bool ack = a.startsWith("+ACK");
    if (!ack && !a.startsWith("+NACK")) continue;
    if (ack) ++m_acked;
    else ++m_nacked;
    // Answers are paired with send times in order, oldest first. Queued messages push no send
    // time, so their answers add no latency.
    if (!m.sentAt.empty()) {
      m_latencies.push_back((monoNs() - m.sentAt.front()) / 1e6);
      m.sentAt.pop_front();
    }
  }
  // Once an answer has freed the way, the next queued message goes out now instead of at the next
  // 100 ms scan.
  sendQueued(m);
  flush(m);
}

void TV5Swarm::pump(int waitMs) {
  epoll_event events[256];
  const int n = ::epoll_wait(m_epoll, events, 256, waitMs);
  for (int i = 0; i < n; ++i) {
    // data.u32 holds the member index set in connectMember.
    Member& m = *m_members[events[i].data.u32];
    // A member closed earlier in this batch can still have an event further down the array.
    if (m.fd < 0) continue;
    onReadable(m);
  }
  const qint64 now = monoNs();
  // Reconnections and repeats of unanswered messages are looked at ten times a second.
  if (now - m_lastQueueScan > 100000000LL) {
    m_lastQueueScan = now;
    for (auto& m : m_members) {
      if (m->fd < 0 && m->reconnectAt >= 0 && now >= m->reconnectAt) {
        ++m_reconnects;
        connectMember(*m);
      }
      if (m->fd >= 0 && m->terminal.unacknowledgedMessages() > 0) {
        sendQueued(*m);
        flush(*m);
      }
    }
  }
  const bool scan = now - m_lastKeepAliveScan > 1000000000LL;
  if (!scan) return;  // writes went out above; left-overs and keep-alives once a second
  m_lastKeepAliveScan = now;
  for (auto& m : m_members) {
    if (m->fd >= 0 && m->terminal.inGprsMode()) {
      // A member that has sent nothing yet starts its keep-alive clock at its first scan in GPRS
      // mode.
      if (m->lastSent == 0) m->lastSent = now;
      // "A" goes out when nothing was sent for longer than the interval. sendRaw does not move
      // lastSent, so raw requests do not delay keep-alives.
      if (now - m->lastSent > qint64(m_keepAliveMs) * 1000000) {
        m->out += "A\r";
        m->lastSent = now;
      }
    }
    if (!m->out.isEmpty()) flush(*m);
  }
}

bool TV5Swarm::sendEvent(int index, const QString& contactId) {
  Member& m = *m_members[index];
  if (m.fd < 0 || !m.terminal.inGprsMode()) return false;
  m.out += m.terminal.singleMessage(QDateTime::currentDateTime(), contactId);
  // Only direct sends push a send time, and these pair with answers in onReadable.
  m.sentAt.push_back(monoNs());
  m.lastSent = m.sentAt.back();
  ++m_sent;
  flush(m);
  return true;
}

bool TV5Swarm::sendPacked(int index, const QList<TV5PackedEvent>& events) {
  Member& m = *m_members[index];
  if (m.fd < 0 || !m.terminal.inGprsMode()) return false;
  m.out += m.terminal.packedMessage(events);
  m.sentAt.push_back(monoNs());
  m.lastSent = m.sentAt.back();
  ++m_sent;
  flush(m);
  return true;
}

bool TV5Swarm::sendRaw(int index, const QByteArray& bytes) {
  Member& m = *m_members[index];
  if (m.fd < 0) return false;
  m.out += bytes;
  flush(m);
  return true;
}

void TV5Swarm::queueEvent(int index, const QDateTime& time, const QString& contactId) {
  Member& m = *m_members[index];
  m.terminal.queueSingle(time, contactId);
  sendQueued(m);
  flush(m);
}

void TV5Swarm::queuePacked(int index, const QList<TV5PackedEvent>& events) {
  Member& m = *m_members[index];
  m.terminal.queuePacked(events);
  sendQueued(m);
  flush(m);
}

void TV5Swarm::abort(int index) { closeMember(*m_members[index], false); }

int TV5Swarm::inGprs() const {
  int n = 0;
  // Counts members whose socket is open and whose terminal has received +gt.
  for (const auto& m : m_members) n += (m->fd >= 0 && m->terminal.inGprsMode()) ? 1 : 0;
  return n;
}

int TV5Swarm::open() const {
  int n = 0;
  for (const auto& m : m_members) n += m->fd >= 0 ? 1 : 0;
  return n;
}

int TV5Swarm::outstanding(int index) const { return static_cast<int>(m_members[index]->sentAt.size()); }

qint64 TV5Swarm::unacknowledgedEvents() const {
  qint64 n = 0;
  for (const auto& m : m_members) n += m->terminal.unacknowledgedEvents();
  return n;
}

qint64 TV5Swarm::unacknowledgedEvents(int index) const {
  return m_members[index]->terminal.unacknowledgedEvents();
}

std::vector<double> TV5Swarm::takeLatencies() {
  std::vector<double> l;
  l.swap(m_latencies);
  return l;
}
