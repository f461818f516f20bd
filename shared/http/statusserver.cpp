/*
 * Serves small HTTP pages on the loopback interface from one background thread, using raw POSIX
 * sockets. start binds and listens, then runs run() on that thread. run polls the listening socket
 * together with an eventfd that stop() writes to, so stop can wake the thread out of poll and join
 * it. serve reads each accepted connection until a blank line, 8192 bytes or 2 seconds, answers it
 * once through answerRequest and answer, and closes it. The handler picks the page and the server
 * adds the status line and headers.
 */
#include "shared/http/statusserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QList>
#include <cerrno>
#include <cstring>
#include <exception>

namespace {

constexpr int kMaxRequestBytes = 8192;
constexpr int kRequestTimeoutMs = 2000;

// Every answer closes the connection and forbids caching; Content-Length is the full body size,
// HEAD included.
QByteArray response(int code, const QByteArray& type, const QByteArray& body) {
  QByteArray r = "HTTP/1.1 " + QByteArray::number(code) + ' ' + StatusReason(code) + "\r\n";
  r += "Content-Type: " + type + "\r\n";
  r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  r += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  return r + body;
}

QByteArray plain(int code, const QByteArray& body) { return response(code, "text/plain", body); }

// MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE. An error or a zero-byte
// send gives up, and serve ignores the result.
bool sendAll(int fd, const QByteArray& bytes) {
  qint64 sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

}  // namespace

const char* StatusReason(int code) {
  switch (code) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Any code not listed gets the reason "Status".
    default: return "Status";
  }
}

TStatusServer::TStatusServer(Handler handler, ErrorSink onError, QByteArray notFoundText)
    : m_handler(std::move(handler)), m_onError(std::move(onError)), m_notFoundText(std::move(notFoundText)) {}

TStatusServer::~TStatusServer() { stop(); }

bool TStatusServer::start(int port, QString* error) {
  // Calling start while the thread runs returns true and leaves the listening port as it is.
  if (m_thread.joinable()) return true;
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  // SO_REUSEADDR lets a restarted service bind the port again while earlier connections linger in
  // TIME_WAIT.
  if (m_listenFd >= 0) ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never beyond this machine
  socklen_t len = sizeof addr;
  if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listenFd, 16) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (error) *error = QStringLiteral("127.0.0.1:%1: %2").arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    return false;
  }
  // getsockname reads back the port actually bound, so start(0) learns the free port the kernel
  // picked.
  m_port = ntohs(addr.sin_port);
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
  m_thread = std::thread([this] { run(); });
  return true;
}

void TStatusServer::stop() {
  if (!m_thread.joinable()) return;
  const uint64_t one = 1;
  // Writing 1 to the eventfd makes it readable, which wakes the poll in run or in serve; the
  // write's result is ignored.
  const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
  (void)n;
  m_thread.join();
  ::close(m_listenFd);
  ::close(m_wakeFd);
  m_listenFd = m_wakeFd = -1;
}

void TStatusServer::run() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The wake fd is checked before the listening one, so a stop wins over a pending connection.
    if (fds[1].revents) break;  // stop
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // An exception from the handler goes to onError and the connection is still closed, so one bad
    // request does not end the thread.
    try {
      serve(fd);
    } catch (const std::exception& e) {
      if (m_onError) m_onError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      if (m_onError) m_onError(QStringLiteral("unknown error"));
    }
    ::close(fd);
  }
}

void TStatusServer::serve(int fd) {
  QByteArray request;
  QElapsedTimer t;
  t.start();
  // Reading stops at the end of the headers ("\r\n\r\n" or a bare "\n\n"), at 8192 bytes or on
  // timeout; a request body is never read.
  while (!request.contains("\r\n\r\n") && !request.contains("\n\n") && request.size() < kMaxRequestBytes) {
    // The 2 s limit covers the whole request, not each recv: each poll waits only for the time
    // that is left.
    const int left = kRequestTimeoutMs - static_cast<int>(t.elapsed());
    if (left <= 0) return;
    pollfd both[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    // Polling the wake fd as well lets stop() interrupt a slow client; that connection is then
    // dropped without an answer.
    if (::poll(both, 2, left) <= 0 || both[1].revents) return;
    char buf[1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<int>(n));
  }
  sendAll(fd, answerRequest(request));
}

QByteArray TStatusServer::answerRequest(const QByteArray& request) {
  // 431 is sent only when 8192 bytes came without any line break; a long request with a short
  // first line is still answered.
  if (request.size() >= kMaxRequestBytes && !request.contains('\n')) return plain(431, "request too large\n");
  const int eol = request.indexOf('\n');
  return answer(request.left(eol < 0 ? request.size() : eol).trimmed());
}

QByteArray TStatusServer::answer(const QByteArray& requestLine) {
  const QList<QByteArray> parts = requestLine.split(' ');
  // "GET /metrics?x=1 HTTP/1.1" splits into three parts, and the query is cut off, so the handler
  // sees "/metrics". Extra spaces give more than three parts and a 400.
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) return plain(400, "bad request\n");
  const bool head = parts[0] == "HEAD";
  if (parts[0] != "GET" && !head) return plain(405, "GET only\n");
  QByteArray path = parts[1];
  const int q = path.indexOf('?');
  if (q >= 0) path.truncate(q);
  const TStatusPage page = m_handler(path);
  if (page.code == 0) return plain(404, m_notFoundText);
  QByteArray r = response(page.code, page.type, page.body);
  // HEAD keeps the status line and headers, including the Content-Length of the body it leaves
  // out.
  if (head) r.truncate(r.indexOf("\r\n\r\n") + 4);
  return r;
}
