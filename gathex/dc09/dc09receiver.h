#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "gathex/dc09/dc09settings.h"

class TDc09AddressLimit;
class TDc09Handler;
class TDc09Supervision;
class TDc09UdpServer;
class TLogger;
class TTerminalListener;

// The SIA DC-09 receiver: a TCP listener (a thread per connection, as the terminal servers), a
// UDP socket with its workers, and the supervision check; all feed the same event intake.
class TDc09Receiver {
 public:
  explicit TDc09Receiver(TLogger& log);
  ~TDc09Receiver();
  TDc09Receiver(const TDc09Receiver&) = delete;
  TDc09Receiver& operator=(const TDc09Receiver&) = delete;

  // Starts what the settings switch on; on failure nothing stays running.
  bool start(const TDc09Settings& settings, const QString& bindAddress = "0.0.0.0", QString* error = nullptr);
  // `progress` gets the TCP connections still open while they close.
  void stop(const std::function<void(int remaining)>& progress = {});
  bool active() const { return m_active; }
  int tcpPort() const;
  int udpPort() const;
  int connectionCount() const;
  qint64 udpDropped() const;

 private:
  TLogger& m_log;
  bool m_active = false;
  std::shared_ptr<TDc09Handler> m_handler;
  std::shared_ptr<TDc09AddressLimit> m_limit;
  std::unique_ptr<TTerminalListener> m_tcp;
  std::unique_ptr<TDc09UdpServer> m_udp;
  std::unique_ptr<TDc09Supervision> m_supervision;
};
