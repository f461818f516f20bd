/*
 * Publishes this server's cluster status, a 12-byte record rebuilt on every use from the global
 * settings and the terminal server's live counters. A TCP host answers each 0x01 byte from its one
 * client with the record, and a UDP sender broadcasts the record at a fixed interval. Start opens
 * both sockets on the calling thread and then hands them to two worker threads. Stop raises the
 * shared stop signal, joins both threads and only then closes the sockets, so neither loop uses a
 * closed descriptor.
 */
#include "gathex/core/clusterstatus.h"

#include <QtEndian>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gathex/settings/globalsettings.h"
#include "gathex/core/serverstate.h"

QByteArray BuildClusterStatus(int clusterNumber, int connections, int socketsCount, int port) {
  // Layout, all little-endian: bytes 0-1 hold the marker, 2-5 the cluster number, 6-7 connections,
  // 8-9 sockets count and 10-11 port. For example, port 8000 (0x1F40) gives byte 10 = 0x40 and
  // byte 11 = 0x1F. The 16-bit fields keep only the low 16 bits of larger values.
  QByteArray b(12, '\0');
  auto* p = reinterpret_cast<uchar*>(b.data());
  qToLittleEndian<quint16>(0x2ADA, p);
  qToLittleEndian<quint32>(static_cast<quint32>(clusterNumber), p + 2);
  qToLittleEndian<quint16>(static_cast<quint16>(connections), p + 6);
  qToLittleEndian<quint16>(static_cast<quint16>(socketsCount), p + 8);
  qToLittleEndian<quint16>(static_cast<quint16>(port), p + 10);
  return b;
}

QByteArray CurrentClusterStatus() {
  return BuildClusterStatus(Global().ClusterNumber, Vistrel5Connections, Global().SocketsCount,
                            Vistrel5ListenPort);
}

TClusterService::~TClusterService() { Stop(); }

namespace {
QString errnoText(const char* what) {
  return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Waits up to ms for fd to become readable; false on time-out.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}
}  // namespace

bool TClusterService::Start(int tcpPort, const QString& broadcastAddress, int udpPort,
                            QString* error, int intervalMs) {
  // Stop runs first so that a second Start joins the old threads and closes the old sockets. Stop
  // leaves the signal raised, so it must be lowered before the new threads read it.
  Stop();
  m_stop.reset();
  // Every failure path returns through here: it closes whichever socket is open and leaves both
  // descriptors at -1, so Running() reports false, and no thread has been started yet.
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    if (m_listenFd >= 0) ::close(m_listenFd);
    if (m_udpFd >= 0) ::close(m_udpFd);
    m_listenFd = m_udpFd = -1;
    return false;
  };
  in_addr dest{};
  if (::inet_pton(AF_INET, broadcastAddress.toLatin1().constData(), &dest) != 1)
    return fail(QStringLiteral("invalid broadcast address \"%1\"").arg(broadcastAddress));

  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) return fail(errnoText("socket"));
  int on = 1;
  ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(tcpPort));
  if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(errnoText("bind"));
  if (::listen(m_listenFd, 8) != 0) return fail(errnoText("listen"));
  socklen_t len = sizeof addr;
  ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  // With tcpPort 0 the kernel picks a free port; the port read back here is the one TcpPort()
  // reports.
  m_tcpPort = ntohs(addr.sin_port);

  m_udpFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_udpFd < 0) return fail(errnoText("socket"));
  ::setsockopt(m_udpFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

  m_host = std::thread([this] { hostLoop(); });
  // The thread gets its own byte copy of the address, so it does not depend on the caller's string
  // after Start returns.
  m_broadcast = std::thread([this, a = broadcastAddress.toLatin1(), udpPort, intervalMs] {
    broadcastLoop(a, udpPort, intervalMs);
  });
  return true;
}

void TClusterService::Stop() {
  m_stop.raise();
  if (m_host.joinable()) m_host.join();
  if (m_broadcast.joinable()) m_broadcast.join();
  if (m_listenFd >= 0) ::close(m_listenFd);
  if (m_udpFd >= 0) ::close(m_udpFd);
  m_listenFd = m_udpFd = -1;
}

void TClusterService::hostLoop() {
  while (!m_stop.isRaised()) {
    // The 100 ms poll keeps accept from blocking, so the loop sees the stop signal within about
    // 100 ms.
    if (!readable(m_listenFd, 100)) continue;
    const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // One client at a time: the next one waits in the listen queue until this one leaves.
    while (!m_stop.isRaised()) {
      if (!readable(client, 100)) continue;
      char byte = 0;
      const ssize_t n = ::recv(client, &byte, 1, 0);
      if (n <= 0) break;  // closed or failed
      if (static_cast<uchar>(byte) != 0x01) continue;
      const QByteArray status = CurrentClusterStatus();
      // MSG_NOSIGNAL turns a write to a peer that has gone into an error instead of SIGPIPE; a
      // short or failed send drops this client and lets the next one in.
      if (::send(client, status.constData(), static_cast<size_t>(status.size()), MSG_NOSIGNAL) !=
          status.size())
        break;
    }
    ::close(client);
  }
}

void TClusterService::broadcastLoop(QByteArray address, int udpPort, int intervalMs) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(udpPort));
  ::inet_pton(AF_INET, address.constData(), &to.sin_addr);
  // The do-while sends the first datagram at once. With intervalMs 5000 the next ones go out at
  // about 5 s and 10 s, and the loop ends when waitFor reports the signal raised.
  do {
    const QByteArray status = CurrentClusterStatus();
    ::sendto(m_udpFd, status.constData(), static_cast<size_t>(status.size()), 0,
             reinterpret_cast<sockaddr*>(&to), sizeof to);
  } while (!m_stop.waitFor(intervalMs));
}
