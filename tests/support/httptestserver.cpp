/*
 * Plays an HTTP service on one thread. listen opens a loopback socket and starts run, which
 * accepts connections one after another and hands each to serve. serve reads a request up to the
 * end of its head plus Content-Length bytes, records it under the lock, asks the policy for a
 * reply and writes it in one of four shapes. requests and waitRequests read the record from the
 * test's thread. stop sets the flag that both loops poll every 50 ms.
 */
#include "tests/support/httptestserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include "tests/support/loopbacklistener.h"

THttpTestServer::~THttpTestServer() { stop(); }

bool THttpTestServer::listen() {
  m_listen = ListenOnLoopback(&m_port);
  if (m_listen < 0) return false;
  m_thread = std::thread([this] { run(); });
  return true;
}

void THttpTestServer::stop() {
  // The thread is joined before the socket is closed, because run still polls m_listen.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listen >= 0) ::close(m_listen);
  m_listen = -1;
}

void THttpTestServer::setPolicy(Policy p) {
  std::lock_guard g(m_lock);
  m_policy = std::move(p);
}

QList<THttpTestServer::Request> THttpTestServer::requests() const {
  std::lock_guard g(m_lock);
  return m_requests;
}

bool THttpTestServer::waitRequests(int n, int timeoutMs) const {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (requests().size() >= n) return true;
    QThread::msleep(10);
  }
  return requests().size() >= n;
}

void THttpTestServer::run() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    // The 50 ms timeout is what lets the loop see m_stop while no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void THttpTestServer::serve(int fd) {
  QByteArray in;
  qsizetype headEnd = -1;
  qint64 length = 0;
  QElapsedTimer t;
  t.start();
  // One connection gets at most 10 s to deliver its request.
  while (!m_stop && t.elapsed() < 10000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char chunk[8192];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    in.append(chunk, n);
    // The head end is searched until found; then Content-Length is read from the head lines, and
    // 15 is the length of "content-length:". For example "Content-Length: 12" gives 12.
    if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
      for (const QByteArray& line : in.left(headEnd).split('\n'))
        if (line.trimmed().toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    }
    // For example, a head ending at offset 100 needs in.size() - 104 >= length before the body
    // counts as complete.
    if (headEnd >= 0 && in.size() - headEnd - 4 >= length) break;
  }
  // A peer that closes or times out before a full head gets no record and no reply.
  if (headEnd < 0) return;
  Request r;
  r.head = in.left(headEnd);
  r.body = in.mid(headEnd + 4, length);
  for (const QByteArray& line : r.head.split('\n'))
    if (line.trimmed().toLower().startsWith("content-type:")) r.contentType = line.mid(13).trimmed();
  Reply reply;
  {
    std::lock_guard g(m_lock);
    // The index is the request's position in the record (0 for the first), so a policy can answer
    // differently per call.
    const int index = m_requests.size();
    m_requests << r;
    // Without a policy the reply stays the default: Normal, status 200, empty body.
    if (m_policy) reply = m_policy(r, index);
  }
  // MSG_NOSIGNAL turns a write to a peer that already closed into an error instead of SIGPIPE.
  auto sendAll = [fd](const QByteArray& b) {
    qsizetype done = 0;
    while (done < b.size()) {
      const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += n;
    }
    return true;
  };
  switch (reply.kind) {
    case Reply::Kind::Normal:
      sendAll("HTTP/1.0 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/xml\r\nContent-Length: " +
              QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
      break;
    case Reply::Kind::Garbage:
      // The length is given explicitly because the literal holds a zero byte that would end it
      // early.
      sendAll(QByteArray("\x01\x02\xff garbage \x00\x7f", 14));
      break;
    case Reply::Kind::CloseMidway:
      // It promises 400 bytes but sends far fewer; the connection then closes when serve returns.
      sendAll("HTTP/1.0 200 OK\r\nContent-Length: 400\r\n\r\n<eom:interactionResult><eom:respo");
      break;
    case Reply::Kind::Huge: {
      // No Content-Length: up to 1024 blocks of 64 KiB (64 MiB in all), ending early when a send
      // fails or stop is called.
      sendAll("HTTP/1.0 200 OK\r\nContent-Type: application/xml\r\n\r\n");
      const QByteArray block(64 * 1024, 'x');
      for (int i = 0; i < 1024 && !m_stop; ++i)
        if (!sendAll(block)) break;
      break;
    }
  }
}
