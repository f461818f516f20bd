/*
 * Reads a service's status over plain HTTP on loopback: HttpGetLoopback returns the raw answer,
 * and MetricValue picks one sample's value out of Prometheus text.
 */
#include "tests/support/statusfetch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>

QByteArray HttpGetLoopback(int port, const QByteArray& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QByteArray answer;
  // A failed connect or a short send leaves the answer empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const QByteArray req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, req.constData(), req.size(), MSG_NOSIGNAL) == req.size()) {
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<int>(n));
    }
  }
  ::close(fd);
  return answer;
}

double MetricValue(const QByteArray& text, const QString& sample) {
  // The sample must fill a whole line, escaped so label braces and quotes match literally,
  // followed by one space and a value without spaces. For example, "up" in "up 1\n" gives 1.
  const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(sample) + QStringLiteral(" (\\S+)$"),
                              QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromUtf8(text));
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}
