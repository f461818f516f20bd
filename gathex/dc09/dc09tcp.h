#pragma once
#include <QString>
#include <atomic>
#include <memory>

#include "gathex/dc09/dc09settings.h"
#include "gathex/net/terminallistener.h"

class TDc09AddressLimit;
class TDc09Handler;
class TLogger;
class TTermSocket;

// One TCP connection of a DC-09 panel (or of a receiver that forwards many): frames in, one
// answer per frame, until the peer closes, stays silent for the idle time-out, takes too long over
// one frame, sends a frame beyond the length bound, or the receiver stops.
class TDc09TcpConnection : public TTerminalConnection {
 public:
  TDc09TcpConnection(int fd, const TDc09Settings& settings, int runningNumber, std::shared_ptr<TDc09Handler> handler,
                     std::shared_ptr<TDc09AddressLimit> limit);
  ~TDc09TcpConnection() override;

  void run() override;
  void requestClose() override;
  int objectId() const override { return -2; }
  bool closing() const override { return m_closing.load(); }

 private:
  bool running() const;
  void dialogue(TLogger& log);

  TDc09Settings m_settings;
  int m_number;
  std::shared_ptr<TDc09Handler> m_handler;
  std::shared_ptr<TDc09AddressLimit> m_limit;
  std::unique_ptr<TTermSocket> m_socket;
  std::atomic<bool> m_closing{false};
};
