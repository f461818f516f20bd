/*
 * Drives many simulated panels over non-blocking TCP sockets registered with one epoll instance.
 * add() appends members, connectSome() starts their connections in that order, and pump() waits
 * for events, moves each member from connecting to open, reads its answers and writes its queued
 * bytes. A send is allowed only on an open member with nothing in flight; the answer, a close or
 * an error clears the in-flight mark and updates the acked, refused and closed counters. Each
 * socket's epoll data is its member's index in m_members.
 */
#include "tools/dc09-sim/dc09swarm.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

namespace {
// One monotonic timer started on first use; only differences between its readings are used, as
// send-to-answer times.
qint64 nowNs() {
  static QElapsedTimer t = [] {
    QElapsedTimer x;
    x.start();
    return x;
  }();
  return t.nsecsElapsed();
}
}  // namespace

// out holds bytes still to be written, and in holds received bytes not yet split into
// CR-terminated answers.
struct TDc09Swarm::Member {
  explicit Member(const TDc09PanelSpec& spec) : panel(spec) {}
  TDc09Panel panel;
  int fd = -1;
  int index = 0;
  bool connecting = false;
  bool open = false;
  bool inFlight = false;
  qint64 sentAt = 0;
  QByteArray out, in;
};

TDc09Swarm::TDc09Swarm(const QString& host, int port) : m_host(host), m_port(port) {
  m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
}

TDc09Swarm::~TDc09Swarm() {
  for (auto& m : m_members)
    if (m->fd >= 0) ::close(m->fd);
  if (m_epoll >= 0) ::close(m_epoll);
}

int TDc09Swarm::add(const TDc09PanelSpec& spec) {
  auto m = std::make_unique<Member>(spec);
  // The index is the position in m_members, which is also the number carried in epoll events back
  // to this member.
  m->index = size();
  m_members.push_back(std::move(m));
  return size() - 1;
}

int TDc09Swarm::connectSome(int count) {
  int started = 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(m_port));
  ::inet_pton(AF_INET, m_host.toLatin1().constData(), &addr.sin_addr);
  // m_nextToConnect only moves forward, so each member is started once and one closed later is not
  // started again here.
  while (started < count && m_nextToConnect < size()) {
    Member& m = *m_members[m_nextToConnect++];
    m.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m.fd < 0) break;
    ::connect(m.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    m.connecting = true;
    epoll_event ev{};
    // Writability is what signals that the non-blocking connect has finished.
    ev.events = EPOLLIN | EPOLLOUT;
    ev.data.u32 = static_cast<uint32_t>(m.index);
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m.fd, &ev);
    ++started;
  }
  return started;
}

void TDc09Swarm::pump(int waitMs) {
  epoll_event events[256];
  // At most 256 events per call; the rest stay ready for the next call.
  const int n = ::epoll_wait(m_epoll, events, 256, waitMs);
  for (int i = 0; i < n; ++i) {
    Member& m = *m_members[events[i].data.u32];
    if (m.fd < 0) continue;
    if (events[i].events & (EPOLLERR | EPOLLHUP)) {
      // A member still connecting is closed without counting as closed by the server.
      closeMember(m, m.open);
      continue;
    }
    if (m.connecting && (events[i].events & EPOLLOUT)) {
      m.connecting = false;
      m.open = true;
      // Once connected, only readability is watched, so a socket that stays writable does not wake
      // every wait.
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<uint32_t>(m.index);
      ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m.fd, &ev);
    }
    if (events[i].events & EPOLLIN) onReadable(m);
    if (m.fd >= 0 && !m.out.isEmpty()) flush(m);
  }
}

void TDc09Swarm::onReadable(Member& m) {
  char buffer[4096];
  for (;;) {
    // The socket is non-blocking, so reading goes on until EAGAIN, taking everything available.
    const ssize_t n = ::recv(m.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      m.in.append(buffer, n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      closeMember(m, true);
      return;
    }
    break;
  }
  for (qsizetype cr = m.in.indexOf('\r'); cr >= 0; cr = m.in.indexOf('\r')) {
    const TDc09Reply reply = ReadDc09Reply(m.in.left(cr + 1), m.panel.key());
    m.in.remove(0, cr + 1);
    // An answer arriving with nothing in flight is dropped without being counted.
    if (!m.inFlight) continue;
    m.inFlight = false;
    // Only an ACK carrying the last sent sequence number counts as acknowledged; an answer to 41
    // after 42 was sent counts as refused. Latency is kept in milliseconds.
    if (reply.valid && reply.token == "ACK" && reply.sequence == m.panel.lastSequence()) {
      ++m_acked;
      m_latencies.push_back((nowNs() - m.sentAt) / 1e6);
    } else {
      ++m_refused;
    }
  }
}

void TDc09Swarm::flush(Member& m) {
  while (!m.out.isEmpty()) {
    const ssize_t n = ::send(m.fd, m.out.constData(), m.out.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      // With a full send buffer, writability is watched again so that a later pump() calls flush
      // for the rest.
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.u32 = static_cast<uint32_t>(m.index);
        ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m.fd, &ev);
        return;
      }
      closeMember(m, false);
      return;
    }
    m.out.remove(0, n);
  }
}

void TDc09Swarm::closeMember(Member& m, bool byServer) {
  // Closing twice does nothing; a message still in flight when the connection ends counts as
  // refused.
  if (m.fd < 0) return;
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m.fd, nullptr);
  ::close(m.fd);
  m.fd = -1;
  m.open = m.connecting = false;
  if (m.inFlight) ++m_refused;
  m.inFlight = false;
  if (byServer) ++m_closedByServer;
}

bool TDc09Swarm::sendContactId(int index, int qualifier, int event, int partition, int zone) {
  Member& m = *m_members[index];
  if (!m.open || m.inFlight) return false;
  return send(m, m.panel.contactId(qualifier, event, partition, zone));
}

bool TDc09Swarm::sendSupervision(int index) {
  Member& m = *m_members[index];
  if (!m.open || m.inFlight) return false;
  return send(m, m.panel.supervision());
}

bool TDc09Swarm::send(Member& m, const QByteArray& frame) {
  m.out += frame;
  m.inFlight = true;
  // Timed when the frame is queued, before it is written, so latency includes any wait for room in
  // the send buffer.
  m.sentAt = nowNs();
  ++m_sent;
  // Returns true once queued, even if this write closes the member.
  flush(m);
  return true;
}

bool TDc09Swarm::connected(int index) const { return m_members[index]->open; }
bool TDc09Swarm::busy(int index) const { return m_members[index]->inFlight; }

int TDc09Swarm::connectedCount() const {
  int n = 0;
  for (const auto& m : m_members) n += m->open ? 1 : 0;
  return n;
}

std::vector<double> TDc09Swarm::takeLatencies() {
  std::vector<double> out;
  // Swapping hands over the samples and leaves the list empty for the next period.
  out.swap(m_latencies);
  return out;
}
