#include "tools/terminal-sim/terminalswarm.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

struct TV5Swarm::Member {
  explicit Member(const TV5TerminalSpec& spec) : terminal(spec) {}
  TVistrel5Terminal terminal;
  int index = 0;
  int fd = -1;
  bool open = false;
  QByteArray out;
  std::deque<qint64> sentAt;  // monotonic ns of events not yet acknowledged
  qint64 lastSent = 0;        // monotonic ns of the last message
  int sequence = 0;
};

namespace {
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
  m_members.push_back(std::move(m));
  return m_members.back()->index;
}

int TV5Swarm::connectSome(int count) {
  int started = 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(m_port));
  ::inet_pton(AF_INET, m_host.toLatin1().constData(), &addr.sin_addr);
  while (started < count && m_nextToConnect < size()) {
    Member& m = *m_members[m_nextToConnect++];
    m.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m.fd < 0) break;
    if (::connect(m.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
      ::close(m.fd);
      m.fd = -1;
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u32 = static_cast<uint32_t>(m.index);
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m.fd, &ev);
    m.open = true;
    ++started;
  }
  return started;
}

void TV5Swarm::closeMember(Member& m, bool byServer) {
  if (m.fd >= 0) {
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m.fd, nullptr);
    ::close(m.fd);
  }
  m.fd = -1;
  if (m.open && byServer) ++m_closedByServer;
  m.open = false;
}

void TV5Swarm::flush(Member& m) {
  while (!m.out.isEmpty() && m.fd >= 0) {
    const ssize_t n = ::send(m.fd, m.out.constData(), m.out.size(), MSG_NOSIGNAL);
    if (n <= 0) break;  // the rest goes with the next pump
    m.out.remove(0, static_cast<int>(n));
  }
}

void TV5Swarm::onReadable(Member& m) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(m.fd, buf, sizeof buf, 0);
    if (n == 0) {
      closeMember(m, true);
      return;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) closeMember(m, true);
      break;
    }
    m.out += m.terminal.feed(QByteArray(buf, static_cast<int>(n)));
  }
  for (const QByteArray& a : m.terminal.takeAnswers()) {
    const bool ack = a.startsWith("+ACK");
    if (!ack && !a.startsWith("+NACK")) continue;
    if (ack) ++m_acked;
    else ++m_nacked;
    if (!m.sentAt.empty()) {
      m_latencies.push_back((monoNs() - m.sentAt.front()) / 1e6);
      m.sentAt.pop_front();
    }
  }
  flush(m);
}

void TV5Swarm::pump(int waitMs) {
  epoll_event events[256];
  const int n = ::epoll_wait(m_epoll, events, 256, waitMs);
  for (int i = 0; i < n; ++i) {
    Member& m = *m_members[events[i].data.u32];
    if (m.fd < 0) continue;
    onReadable(m);
  }
  const qint64 now = monoNs();
  const bool scan = now - m_lastKeepAliveScan > 1000000000LL;
  if (!scan) return;  // writes went out above; left-overs and keep-alives once a second
  m_lastKeepAliveScan = now;
  for (auto& m : m_members) {
    if (scan && m->fd >= 0 && m->terminal.inGprsMode()) {
      if (m->lastSent == 0) m->lastSent = now;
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
  m.out += V5SingleLine(++m.sequence, QDateTime::currentDateTime(), contactId);
  m.sentAt.push_back(monoNs());
  m.lastSent = m.sentAt.back();
  ++m_sent;
  flush(m);
  return true;
}

bool TV5Swarm::sendPacked(int index, const QList<TV5PackedEvent>& events) {
  Member& m = *m_members[index];
  if (m.fd < 0 || !m.terminal.inGprsMode()) return false;
  m.out += V5PackedLine(V5PackMessage(++m.sequence & 0xFFFF, events));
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

void TV5Swarm::abort(int index) { closeMember(*m_members[index], false); }

int TV5Swarm::inGprs() const {
  int n = 0;
  for (const auto& m : m_members) n += (m->fd >= 0 && m->terminal.inGprsMode()) ? 1 : 0;
  return n;
}

int TV5Swarm::open() const {
  int n = 0;
  for (const auto& m : m_members) n += m->fd >= 0 ? 1 : 0;
  return n;
}

int TV5Swarm::outstanding(int index) const { return static_cast<int>(m_members[index]->sentAt.size()); }

std::vector<double> TV5Swarm::takeLatencies() {
  std::vector<double> l;
  l.swap(m_latencies);
  return l;
}
