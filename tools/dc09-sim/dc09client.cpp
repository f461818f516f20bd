/*
 * Blocking TCP and UDP clients for the DC-09 simulator over raw POSIX sockets. The TCP client
 * connects without blocking and waits for the result with poll, writes a whole buffer with
 * retries, and keeps received bytes in m_buffer so that answer() hands out one CR-terminated frame
 * per call and waitClosed() keeps anything arriving meanwhile. The UDP client sends one datagram
 * on a connected socket and takes the next datagram as the answer. Both hold -1 as the descriptor
 * when closed, so close() may be called any number of times.
 */
#include "tools/dc09-sim/dc09client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

namespace {

// Only a numeric IPv4 address is accepted; a host name makes inet_pton fail and the caller gives
// up.
bool addressOf(const QString& host, int port, sockaddr_in* addr) {
  *addr = sockaddr_in{};
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  return ::inet_pton(AF_INET, host.toLatin1().constData(), &addr->sin_addr) == 1;
}

}  // namespace

TDc09TcpClient::~TDc09TcpClient() { close(); }

bool TDc09TcpClient::connectTo(const QString& host, int port, int timeoutMs) {
  close();
  sockaddr_in addr;
  if (!addressOf(host, port, &addr)) return false;
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_fd < 0) return false;
  // A non-blocking connect normally returns EINPROGRESS; any other error ends the attempt at once.
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    close();
    return false;
  }
  pollfd p{m_fd, POLLOUT, 0};
  int err = 0;
  socklen_t len = sizeof err;
  // Becoming writable within the time-out only says the attempt finished; SO_ERROR tells whether
  // it succeeded, since a refused connection also shows as writable, with a nonzero error.
  if (::poll(&p, 1, timeoutMs) <= 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    close();
    return false;
  }
  // Bytes and the close flag from an earlier connection must not carry over into the new one.
  m_buffer.clear();
  m_peerClosed = false;
  return true;
}

bool TDc09TcpClient::send(const QByteArray& bytes) {
  qsizetype done = 0;
  QElapsedTimer t;
  t.start();
  while (m_fd >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE.
    const ssize_t n = ::send(m_fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += n;
      continue;
    }
    // A full send buffer or an interrupted call is retried after waiting up to 100 ms for room,
    // for at most 5 s counted from the start of the call; any other result fails.
    if (n < 0 && (errno == EAGAIN || errno == EINTR) && t.elapsed() < 5000) {
      pollfd p{m_fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    return false;
  }
  return m_fd >= 0;
}

QByteArray TDc09TcpClient::answer(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (m_fd >= 0) {
    // A frame already buffered is returned before reading more, even after the peer has closed,
    // and bytes after its CR stay for the next call.
    const qsizetype cr = m_buffer.indexOf('\r');
    if (cr >= 0) {
      const QByteArray frame = m_buffer.left(cr + 1);
      m_buffer.remove(0, cr + 1);
      return frame;
    }
    const qint64 left = timeoutMs - t.elapsed();
    if (left <= 0 || m_peerClosed) return {};
    pollfd p{m_fd, POLLIN, 0};
    // A poll time-out loops back so the remaining time is recomputed and the empty result comes
    // from the check above.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    // recv returning 0 means the peer closed; errors other than EAGAIN and EINTR are treated the
    // same.
    if (n > 0) m_buffer.append(chunk, n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) m_peerClosed = true;
  }
  return {};
}

QByteArray TDc09TcpClient::exchange(const QByteArray& frame, int timeoutMs) {
  if (!send(frame)) return {};
  return answer(timeoutMs);
}

bool TDc09TcpClient::waitClosed(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (m_fd >= 0 && !m_peerClosed && t.elapsed() < timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    // Polls in 50 ms steps so the overall limit is checked often; any data that arrives meanwhile
    // is kept in the buffer.
    if (::poll(&p, 1, 50) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
    if (n > 0) m_buffer.append(chunk, n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) m_peerClosed = true;
  }
  return m_peerClosed;
}

void TDc09TcpClient::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

TDc09UdpClient::~TDc09UdpClient() { close(); }

bool TDc09UdpClient::open(const QString& host, int port) {
  close();
  sockaddr_in addr;
  if (!addressOf(host, port, &addr)) return false;
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  // Connected: only the receiver's answers come in.
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close();
    return false;
  }
  return true;
}

bool TDc09UdpClient::send(const QByteArray& datagram) {
  // True only when the whole datagram went out in one call.
  return m_fd >= 0 && ::send(m_fd, datagram.constData(), datagram.size(), MSG_NOSIGNAL) == datagram.size();
}

QByteArray TDc09UdpClient::answer(int timeoutMs) {
  if (m_fd < 0) return {};
  pollfd p{m_fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return {};
  char buffer[4096];
  // Takes one datagram of up to 4096 bytes, a longer one being cut to that size; MSG_DONTWAIT
  // keeps recv itself from blocking.
  const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
}

QByteArray TDc09UdpClient::exchange(const QByteArray& frame, int timeoutMs) {
  if (!send(frame)) return {};
  return answer(timeoutMs);
}

void TDc09UdpClient::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}
