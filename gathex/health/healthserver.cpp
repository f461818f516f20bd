#include "gathex/health/healthserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "shared/log/logger.h"

namespace {

constexpr int kMaxRequestBytes = 8192;
constexpr int kRequestTimeoutMs = 2000;

QByteArray response(int code, const char* reason, const char* type, const QByteArray& body) {
  QByteArray r = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n";
  r += QByteArray("Content-Type: ") + type + "\r\n";
  r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  r += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  return r + body;
}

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

THealthServer::THealthServer(const TDBParams& db, TLogger& log, std::function<int()> dbConnections)
    : m_params(db), m_log(log), m_dbConnections(std::move(dbConnections)) {}

THealthServer::~THealthServer() { stop(); }

bool THealthServer::start(int port, QString* error) {
  if (m_thread.joinable()) return true;
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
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
  m_port = ntohs(addr.sin_port);
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
  m_thread = std::thread([this] { run(); });
  return true;
}

void THealthServer::stop() {
  if (!m_thread.joinable()) return;
  const uint64_t one = 1;
  const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
  (void)n;
  m_thread.join();
  ::close(m_listenFd);
  ::close(m_wakeFd);
  m_listenFd = m_wakeFd = -1;
}

void THealthServer::run() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;  // stop
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    try {
      serve(fd);
    } catch (const std::exception& e) {
      m_log.WriteErrorFrom(QString::fromLocal8Bit(e.what()), QStringLiteral("THealthServer"));
    } catch (...) {
      m_log.WriteErrorFrom(QStringLiteral("unknown error"), QStringLiteral("THealthServer"));
    }
    ::close(fd);
  }
  m_conn.reset();  // the connection belongs to this thread
}

void THealthServer::serve(int fd) {
  QByteArray request;
  QElapsedTimer t;
  t.start();
  while (!request.contains("\r\n\r\n") && !request.contains("\n\n") && request.size() < kMaxRequestBytes) {
    const int left = kRequestTimeoutMs - static_cast<int>(t.elapsed());
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    pollfd w{m_wakeFd, POLLIN, 0};
    pollfd both[2] = {p, w};
    if (::poll(both, 2, left) <= 0 || both[1].revents) return;
    char buf[1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<int>(n));
  }
  if (request.size() >= kMaxRequestBytes && !request.contains('\n')) {
    sendAll(fd, response(431, "Request Header Fields Too Large", "text/plain", "request too large\n"));
    return;
  }
  const int eol = request.indexOf('\n');
  sendAll(fd, answer(request.left(eol < 0 ? request.size() : eol).trimmed()));
}

QByteArray THealthServer::answer(const QByteArray& requestLine) {
  const QList<QByteArray> parts = requestLine.split(' ');
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/"))
    return response(400, "Bad Request", "text/plain", "bad request\n");
  const bool head = parts[0] == "HEAD";
  if (parts[0] != "GET" && !head) return response(405, "Method Not Allowed", "text/plain", "GET only\n");
  QByteArray path = parts[1];
  const int q = path.indexOf('?');
  if (q >= 0) path.truncate(q);
  QByteArray r;
  if (path == "/metrics") {
    const THealthDatabase db = readDatabase();
    r = response(200, "OK", "text/plain; version=0.0.4; charset=utf-8",
                 RenderMetrics(GxMetrics::Snapshot(), CurrentHealthView(), db));
  } else if (path == "/health") {
    bool healthy = false;
    const QByteArray body = RenderHealth(CurrentHealthView(), readDatabase(), &healthy);
    r = healthy ? response(200, "OK", "application/json", body)
                : response(503, "Service Unavailable", "application/json", body);
  } else {
    return response(404, "Not Found", "text/plain", "/health or /metrics\n");
  }
  if (head) r.truncate(r.indexOf("\r\n\r\n") + 4);
  return r;
}

THealthDatabase THealthServer::readDatabase() {
  THealthDatabase db;
  db.errors = DatabaseErrorsTotal();
  db.connections = m_dbConnections ? m_dbConnections() : 0;
  if (!m_conn) m_conn = std::make_unique<TDBConnection>();
  if (!m_conn->isConnected() && !m_conn->MyConnectDB(m_params)) {
    db.error = m_conn->lastError();
    return db;
  }
  // The archive copy puts each sgn row into arc (arc.id_sgn); what it has not reached yet waits.
  TIterator it;
  if (m_conn->open(QStringLiteral("select count(*) as lag from sgn s where not exists "
                                  "(select 1 from arc a where a.id_sgn = s.id)"),
                   {}, &it) &&
      it.next()) {
    db.reachable = true;
    db.archiveLag = it.getInt(QStringLiteral("lag"));
  } else {
    db.error = m_conn->lastError();
    m_conn->close();
  }
  return db;
}
