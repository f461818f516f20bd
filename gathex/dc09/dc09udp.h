#pragma once
#include <QString>
#include <atomic>
#include <memory>

#include "gathex/dc09/dc09settings.h"

class TDc09Handler;
class TLogger;

// The UDP side of the DC-09 receiver: one thread reads datagrams into a bounded queue, a few
// workers store and answer them. A datagram beyond the frame bound, beyond the queue, or beyond
// what one address may have waiting is dropped (and counted); a flood from one address cannot
// crowd out the others.
class TDc09UdpServer {
 public:
  TDc09UdpServer(TLogger& log, std::shared_ptr<TDc09Handler> handler);
  ~TDc09UdpServer();
  TDc09UdpServer(const TDc09UdpServer&) = delete;
  TDc09UdpServer& operator=(const TDc09UdpServer&) = delete;

  bool start(const TDc09Settings& settings, const QString& bindAddress, QString* error = nullptr);
  // Stops reading, lets the workers finish what they hold (at most the stop time-out).
  void stop();
  bool active() const { return static_cast<bool>(m_state); }
  int port() const { return m_port; }
  qint64 dropped() const;
  qint64 received() const;

 private:
  struct TState;
  TLogger& m_log;
  std::shared_ptr<TDc09Handler> m_handler;
  std::shared_ptr<TState> m_state;
  int m_port = 0;
};
