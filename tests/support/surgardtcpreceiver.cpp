/*
 * Plays the receiver on one background thread. listen opens a loopback socket and starts run,
 * which accepts one connection at a time and passes it to serve until m_stop is set. serve cuts
 * the stream at DC4, counts the keep-alive line, and records every other line under m_lock before
 * asking the policy what to send back. Test-side readers take the same lock or read atomic
 * counters, so they can poll while the thread receives. stop joins the thread before closing the
 * listening socket, and the destructor calls it.
 */
#include "tests/support/surgardtcpreceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include "tests/support/loopbacklistener.h"

TSurgardTcpReceiver::TSurgardTcpReceiver() = default;

TSurgardTcpReceiver::~TSurgardTcpReceiver() { stop(); }

bool TSurgardTcpReceiver::listen() {
  m_listen = ListenOnLoopback(&m_port);
  if (m_listen < 0) return false;
  m_thread = std::thread([this] { run(); });
  return true;
}

void TSurgardTcpReceiver::stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listen >= 0) ::close(m_listen);
  m_listen = -1;
}

void TSurgardTcpReceiver::setPolicy(Policy p) {
  std::lock_guard g(m_lock);
  m_policy = std::move(p);
}

QStringList TSurgardTcpReceiver::lines() const {
  std::lock_guard g(m_lock);
  return m_lines;
}

int TSurgardTcpReceiver::lineCount() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_lines.size());
}

// Counted, not copied: a copy of the list would make the receiving thread copy it all back at
// its next line, which slows down the very peer being measured.
bool TSurgardTcpReceiver::waitLines(int n, int timeoutMs) const {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (lineCount() >= n) return true;
    QThread::msleep(1);
  }
  return lineCount() >= n;
}

bool TSurgardTcpReceiver::waitKeepAlives(int n, int timeoutMs) const {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (m_keepAlives >= n) return true;
    QThread::msleep(10);
  }
  return m_keepAlives >= n;
}

void TSurgardTcpReceiver::run() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    // The 50 ms poll timeout bounds how long stop waits for the thread to notice m_stop.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_connections;
    serve(fd);
    ::close(fd);
  }
}

void TSurgardTcpReceiver::serve(int fd) {
  QByteArray buf;
  while (!m_stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // recv returning 0 or an error ends this connection, and run goes back to accepting.
    if (n <= 0) return;
    buf.append(chunk, n);
    qsizetype end;
    // One chunk may hold several lines or only part of one; whatever follows the last DC4 stays in
    // buf for the next recv.
    while ((end = buf.indexOf('\x14')) >= 0) {
      const QString line = QString::fromLatin1(buf.left(end));
      buf.remove(0, end + 1);
      if (line == QLatin1String("1011           @    ")) {
        ++m_keepAlives;
        if (m_ackKeepAlive) ::send(fd, "\x06", 1, MSG_NOSIGNAL);
        continue;
      }
      // With no policy set, every event line is acknowledged.
      Answer a = Answer::Ack;
      {
        // Appending and calling the policy under one lock makes the index it gets equal the line's
        // position in lines().
        std::lock_guard g(m_lock);
        const int index = m_lines.size();
        m_lines << line;
        if (m_policy) a = m_policy(line, index);
      }
      switch (a) {
        case Answer::Ack: ::send(fd, "\x06", 1, MSG_NOSIGNAL); break;
        case Answer::Nak: ::send(fd, "\x15", 1, MSG_NOSIGNAL); break;
        case Answer::Garbage: ::send(fd, "zz\x06", 3, MSG_NOSIGNAL); break;
        // Close sends nothing; run closes the socket and waits for the next connection.
        case Answer::Close: return;
        case Answer::Silent: break;
      }
    }
  }
}
