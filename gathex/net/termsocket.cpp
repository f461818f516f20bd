/*
 * Wraps one terminal's socket descriptor together with an input buffer. fill() polls the socket
 * and then receives at most 4096 bytes into m_buffer. readUntil() and drain() loop over fill() in
 * waits of at most a second, so a cleared running flag is noticed. writeAll() loops over send()
 * with MSG_NOSIGNAL and polls for POLLOUT whenever the kernel buffer is full. shutdownNow() marks
 * the socket and shuts it down but keeps the descriptor open, while close() releases the
 * descriptor. Both take m_closeLock, so neither one ever runs halfway through the other.
 */
#include "gathex/net/termsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

namespace {
// Only a safety net: stopping a listener shuts its sockets down, which wakes every reader at once.
constexpr int kSliceMs = 1000;
}

// The running function may be empty. A loop then ends only through data, its time-out or the
// socket closing.
TTermSocket::TTermSocket(int fd, TRunningFn running) : m_fd(fd), m_running(std::move(running)) {}

TTermSocket::~TTermSocket() { close(); }

QString TTermSocket::peerAddress() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // Gives empty text when the socket is closed or getpeername fails. A family other than IPv4 or
  // IPv6 leaves `text` zeroed, which also gives an empty string.
  if (m_fd < 0 || ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {0};
  if (ss.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, text, sizeof text);
  else if (ss.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, text, sizeof text);
  return QString::fromLatin1(text);
}

void TTermSocket::setSendTimeout(int ms) {
  m_sendTimeoutMs = ms;
  // A blocking socket gets the same bound from the kernel.
  if (m_fd >= 0 && ms > 0) {
    // Splits milliseconds into seconds and microseconds: 20000 gives {20, 0} and 1500 gives {1,
    // 500000}.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
}

bool TTermSocket::writeAll(const QByteArray& data, QString* error) {
  qsizetype done = 0;
  QElapsedTimer since;
  since.start();
  while (done < data.size()) {
    // Checked on every pass, so a shutdownNow() from another thread ends a long write at its next
    // send.
    if (m_fd < 0 || m_shut) {
      if (error) *error = "connection closed";
      return false;
    }
    const ssize_t n = ::send(m_fd, data.constData() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A peer that stops reading fills its window; it may not pin this thread for ever.
        if (m_sendTimeoutMs > 0 && since.elapsed() >= m_sendTimeoutMs) {
          if (error) *error = "send time-out: the peer does not read";
          return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, kSliceMs);
        if (m_running && !m_running()) {
          if (error) *error = "server stopping";
          return false;
        }
        continue;
      }
      if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    done += n;
  }
  return true;
}

bool TTermSocket::fill(int waitMs, Read* why) {
  if (m_fd < 0 || m_shut) {
    *why = Read::Closed;
    return false;
  }
  pollfd p{m_fd, POLLIN, 0};
  const int r = ::poll(&p, 1, waitMs);
  if (r < 0) {
    // An interrupted poll counts as an empty wait; the caller's own deadline still decides when to
    // give up.
    if (errno == EINTR) return true;
    *why = Read::Failed;
    return false;
  }
  // Only this one wait ran out. The call succeeds with nothing new and leaves the overall deadline
  // to readUntil.
  if (r == 0) return true;
  char chunk[4096];
  const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
  // recv returning 0 means end of stream: the peer has closed its side.
  if (n == 0) {
    *why = Read::Closed;
    return false;
  }
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    *why = (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) ? Read::Closed : Read::Failed;
    return false;
  }
  m_buffer.append(chunk, n);
  return true;
}

TTermSocket::Read TTermSocket::readUntil(const QByteArray& terminator, int timeoutMs,
                                         QByteArray* out) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // The buffer is searched before any read. Several lines that arrived in one chunk are
    // therefore returned one per call without waiting.
    const qsizetype at = m_buffer.indexOf(terminator);
    if (at >= 0) {
      *out = m_buffer.left(at);
      // The terminator is consumed but not returned. For example, buffer "12OK3" with terminator
      // "OK" gives out "12" and keeps "3".
      m_buffer.remove(0, at + terminator.size());
      return Read::Ok;
    }
    // A line counts as long only when the marker lies in its first 32 buffered bytes. With marker
    // "PACK" and limits 1024 and 8192, such a buffer may grow to 8192 plus the terminator length
    // before TooLong is returned.
    const bool longKind = !m_longMarker.isEmpty() && m_buffer.left(32).contains(m_longMarker);
    if (m_buffer.size() > (longKind ? m_longLimit : m_maxLine) + terminator.size()) {
      *out = m_buffer;
      m_buffer.clear();
      return Read::TooLong;
    }
    if (m_running && !m_running()) return Read::Stopped;
    const qint64 left = timeoutMs - timer.elapsed();
    if (left <= 0) return Read::TimedOut;
    Read why = Read::Ok;
    // Each fill waits the shorter of kSliceMs and the time left. For example, 2500 ms with no
    // input gives waits of 1000, 1000 and 500 ms.
    if (!fill(static_cast<int>(qMin<qint64>(left, kSliceMs)), &why)) return why;
  }
}

void TTermSocket::drain(const QByteArray& terminator, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    // Stops once the terminator has been buffered. Everything buffered is thrown away afterwards
    // either way, including bytes that came after the terminator.
    if (!terminator.isEmpty() && m_buffer.contains(terminator)) break;
    Read why = Read::Ok;
    // The wait is kept at 1 ms or more, because time may pass between the loop test and this
    // subtraction.
    if (!fill(static_cast<int>(qMax<qint64>(1, timeoutMs - timer.elapsed())), &why)) break;
  }
  m_buffer.clear();
}

bool TTermSocket::peerClosed() {
  if (m_fd < 0 || m_shut) return true;
  pollfd p{m_fd, POLLIN, 0};
  // Nothing readable, or a poll error, counts as still open.
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR)) return true;
  char c;
  // Peeks one byte without consuming it, so pending input stays for the next read. Only an
  // immediate end of stream (0) counts as closed.
  const ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0;
}

void TTermSocket::shutdownNow() {
  std::lock_guard g(m_closeLock);
  m_shut = true;
  // The descriptor stays allocated until close(). The owning thread's pending poll or recv wakes
  // up instead of touching a reused number.
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

void TTermSocket::close() {
  std::lock_guard g(m_closeLock);
  // A second call, including the destructor's, finds m_fd at -1 and does nothing.
  if (m_fd >= 0) {
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_fd = -1;
  }
}
