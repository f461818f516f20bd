#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

#include "shared/thread/stopsignal.h"

// The 12 bytes (little-endian) that tell other servers of a cluster about this one:
// 0x2ADA, cluster number (4 bytes), current terminal connections, maximum connections, and the
// listening port of the Vistrel-5 terminal server (2 bytes each).
QByteArray BuildClusterStatus(int clusterNumber, int connections, int socketsCount, int port);
// The status of this process (Global settings and the terminal server's figures).
QByteArray CurrentClusterStatus();

// The cluster host (TCP, one client at a time: each byte 0x01 is answered with the status,
// any other byte is ignored) and the discovery broadcast (the status as one UDP datagram
// every intervalMs). Both run on threads of their own until Stop().
class TClusterService {
 public:
  TClusterService() = default;
  ~TClusterService();
  TClusterService(const TClusterService&) = delete;
  TClusterService& operator=(const TClusterService&) = delete;

  // Listens on tcpPort (0: any free port) on every address and starts both threads.
  // False with the reason in *error when the host cannot listen or the datagram socket fails.
  bool Start(int tcpPort, const QString& broadcastAddress, int udpPort, QString* error,
             int intervalMs = 5000);
  void Stop();
  bool Running() const { return m_listenFd >= 0; }
  int TcpPort() const { return m_tcpPort; }

 private:
  void hostLoop();
  void broadcastLoop(QByteArray address, int udpPort, int intervalMs);

  TStopSignal m_stop;  // raised by Stop(); the broadcast waits on it between two messages
  int m_listenFd = -1;
  int m_udpFd = -1;
  int m_tcpPort = 0;
  std::thread m_host;
  std::thread m_broadcast;
};
