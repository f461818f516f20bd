/*
 * Serves one DC-09 TCP connection on its own thread. run checks the per-address bound, opens a log
 * file for the connection and calls dialogue. dialogue reads frames ended by \r in one-second
 * slices, passes each frame with the connection's slot to the shared handler, and writes the
 * answer back. Every way out of dialogue (time-out, size, stop, failed write or peer close)
 * returns to run, which closes the socket and gives the address's count back.
 */
#include "gathex/dc09/dc09tcp.h"

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/socket.h>

#include "gathex/core/serverstate.h"
#include "gathex/dc09/dc09addresslimit.h"
#include "gathex/dc09/dc09handler.h"
#include "gathex/dc09/dc09limits.h"
#include "gathex/net/termsocket.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

namespace {
constexpr int kReadSliceMs = 1000;

// The port the peer reached (the settings may say 0: any free port).
int localPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // On failure the port is 0, and the source comment then reads "DC-09 TCP0".
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}
}  // namespace

TDc09TcpConnection::TDc09TcpConnection(int fd, const TDc09Settings& settings, int runningNumber,
                                       std::shared_ptr<TDc09Handler> handler, std::shared_ptr<TDc09AddressLimit> limit)
    : m_settings(settings), m_number(runningNumber), m_handler(std::move(handler)), m_limit(std::move(limit)) {
  m_socket = std::make_unique<TTermSocket>(fd, [this] { return running(); });
  m_socket->setMaxLine(kDc09MaxFrameBytes);
  m_socket->setSendTimeout(m_settings.timeouts.sendMs);
}

TDc09TcpConnection::~TDc09TcpConnection() = default;

bool TDc09TcpConnection::running() const {
  return !m_closing && !TerminalStop(m_settings.stop).isRaised();
}

void TDc09TcpConnection::requestClose() {
  m_closing = true;
  // m_closing is set before the shutdown, so running() is already false when the interrupted read
  // returns.
  m_socket->shutdownNow();
}

void TDc09TcpConnection::run() {
  const QString ip = m_socket->peerAddress();
  // The per-address bound is checked before anything else is spent on the peer (no log file).
  if (!m_limit->take(ip)) {
    m_socket->close();
    // Nothing is given back here, because the take failed.
    m_closing = true;
    return;
  }
  if (m_settings.keepAliveSec > 0) SetKeepAlive(m_socket->fd(), m_settings.keepAliveSec);
  const QString label = "TCP " + ColonToPoint(QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss")) + "(" +
                        QString::number(m_number) + ")";
  TLogger log(m_settings.logDir + "DC09/" + label + ".txt");
  log.WriteLine(m_settings.caption);
  log.WriteLine("ip addr: " + ip);
  try {
    dialogue(log);
  } catch (const std::exception& e) {
    log.WriteLine(QString("##### ___Ошибка___ :") + e.what());
  } catch (...) {
    log.WriteLine("##### ___Ошибка___ :unknown");
  }
  m_socket->close();
  m_limit->give(ip);
  m_closing = true;
  log.WriteLine("thread finished, ip addr: " + ip);
}

void TDc09TcpConnection::dialogue(TLogger& log) {
  TDc09Source source;
  source.comment = "DC-09 TCP" + QString::number(localPort(m_socket->fd()));
  source.phone = m_socket->peerAddress();
  TDc09DbSlot slot = m_handler->slot();
  QElapsedTimer idle, frame;
  idle.start();
  while (running()) {
    QByteArray line;
    // One-second slices let the loop check running() and both time-outs even while the peer sends
    // nothing.
    const TTermSocket::Read r = m_socket->readUntil("\r", kReadSliceMs, &line);
    if (r == TTermSocket::Read::Ok) {
      // Any complete line, even an empty one, restarts the idle clock and clears the frame clock.
      idle.restart();
      frame.invalidate();
      if (line.trimmed().isEmpty()) continue;
      // The handler gets the line with "\r" after it. Each non-empty line gets one answer, and a
      // failed write ends the connection.
      const QByteArray answer = m_handler->handle(line + "\r", source, slot, log);
      QString error;
      if (!m_socket->writeAll(answer, &error)) {
        log.WriteLine("answer not sent: " + error);
        return;
      }
      continue;
    }
    if (r == TTermSocket::Read::TimedOut) {
      if (!m_socket->pending().isEmpty()) {
        // The frame clock starts at the first timed-out slice with bytes pending. With frameMs
        // 5000, it is checked once per slice, so an unfinished frame is cut at about 6000 ms after
        // that start.
        if (!frame.isValid()) frame.start();
        if (frame.elapsed() > m_settings.timeouts.frameMs) {
          log.WriteLine(QStringLiteral("frame not finished within %1 ms: connection closed").arg(m_settings.timeouts.frameMs));
          return;
        }
      } else if (idle.elapsed() > qint64(m_settings.timeouts.idleSec) * 1000) {
        log.WriteLine(QStringLiteral("silent for %1 s: connection closed").arg(m_settings.timeouts.idleSec));
        return;
      }
      continue;
    }
    if (r == TTermSocket::Read::TooLong) {
      log.WriteLine(QStringLiteral("frame longer than %1 bytes: connection closed").arg(kDc09MaxFrameBytes));
      return;
    }
    // On Stopped, nothing is logged. Any result not handled above is taken as the peer closing.
    if (r == TTermSocket::Read::Stopped) return;
    log.WriteLine("connection closed by the peer");
    return;
  }
}
