/*
 * Owns the running parts of the DC-09 receiver and the order in which they start and stop. start
 * builds one handler and one per-address limit, shared by the TCP connections and the UDP server.
 * It then starts TCP, UDP and the supervision check in that order, and any failure stops whatever
 * already runs. stop takes them down in the same order, TCP first, so its open connections can
 * report progress.
 */
#include "gathex/dc09/dc09receiver.h"

#include "gathex/dc09/dc09addresslimit.h"
#include "gathex/dc09/dc09handler.h"
#include "gathex/dc09/dc09supervision.h"
#include "gathex/dc09/dc09tcp.h"
#include "gathex/dc09/dc09udp.h"
#include "gathex/net/terminallistener.h"
#include "shared/log/logger.h"

TDc09Receiver::TDc09Receiver(TLogger& log) : m_log(log) {}

TDc09Receiver::~TDc09Receiver() { stop(); }

bool TDc09Receiver::start(const TDc09Settings& given, const QString& bindAddress, QString* error) {
  // Starting again first stops a running receiver, so start may be called repeatedly.
  stop();
  TDc09Settings settings = given;
  m_handler = std::make_shared<TDc09Handler>(settings);
  m_limit = std::make_shared<TDc09AddressLimit>(settings.maxPerAddress);
  if (settings.tcp) {
    m_tcp = std::make_unique<TTerminalListener>(m_log, QStringLiteral("DC-09"));
    m_tcp->setStopTimeout(settings.timeouts.stopMs);
    // The connection factory captures shared copies of the settings, handler and limit, so each
    // connection holds them independently of this object's members.
    auto shared = std::make_shared<const TDc09Settings>(settings);
    auto handler = m_handler;
    auto limit = m_limit;
    if (!m_tcp->listen(settings.tcpPort, bindAddress, settings.maxConnections, settings.stop,
                       [shared, handler, limit](int fd, int number) {
                         return std::make_shared<TDc09TcpConnection>(fd, *shared, number, handler, limit);
                       },
                       error)) {
      stop();
      return false;
    }
    // With tcpPort 0 the listener picks a free port; the real port is written back into the
    // settings passed on to UDP and supervision.
    settings.tcpPort = m_tcp->port();
  }
  if (settings.udp) {
    m_udp = std::make_unique<TDc09UdpServer>(m_log, m_handler);
    if (!m_udp->start(settings, bindAddress, error)) {
      stop();
      return false;
    }
  }
  m_supervision = std::make_unique<TDc09Supervision>(m_log);
  if (!m_supervision->start(settings)) {
    // A supervision failure is reported with its own text, since its start takes no error output.
    if (error) *error = QStringLiteral("no thread for the supervision check");
    stop();
    return false;
  }
  m_active = true;
  return true;
}

void TDc09Receiver::stop(const std::function<void(int)>& progress) {
  if (m_tcp) m_tcp->stop(progress);
  if (m_udp) m_udp->stop();
  if (m_supervision) m_supervision->stop();
  m_tcp.reset();
  m_udp.reset();
  m_supervision.reset();
  m_active = false;
}

int TDc09Receiver::tcpPort() const { return m_tcp ? m_tcp->port() : 0; }
int TDc09Receiver::udpPort() const { return m_udp ? m_udp->port() : 0; }
int TDc09Receiver::connectionCount() const { return m_tcp ? m_tcp->connectionCount() : 0; }
qint64 TDc09Receiver::udpDropped() const { return m_udp ? m_udp->dropped() : 0; }
