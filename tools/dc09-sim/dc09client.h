#pragma once
#include <QByteArray>
#include <QString>

// Blocking clients for one simulated panel: a TCP connection that may carry many messages, and a
// UDP socket that sends a datagram and waits for its answer.
class TDc09TcpClient {
 public:
  TDc09TcpClient() = default;
  ~TDc09TcpClient();
  TDc09TcpClient(const TDc09TcpClient&) = delete;
  TDc09TcpClient& operator=(const TDc09TcpClient&) = delete;

  bool connectTo(const QString& host, int port, int timeoutMs = 5000);
  bool send(const QByteArray& bytes);
  // One answer frame up to its CR (CR included); empty on time-out or a closed connection.
  QByteArray answer(int timeoutMs);
  // Sends and waits for the answer.
  QByteArray exchange(const QByteArray& frame, int timeoutMs = 5000);
  // True when the receiver closed the connection within timeoutMs.
  bool waitClosed(int timeoutMs);
  void close();
  bool isOpen() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
  QByteArray m_buffer;
  bool m_peerClosed = false;
};

class TDc09UdpClient {
 public:
  TDc09UdpClient() = default;
  ~TDc09UdpClient();
  TDc09UdpClient(const TDc09UdpClient&) = delete;
  TDc09UdpClient& operator=(const TDc09UdpClient&) = delete;

  bool open(const QString& host, int port);
  bool send(const QByteArray& datagram);
  // The next datagram within timeoutMs; empty when none came.
  QByteArray answer(int timeoutMs);
  QByteArray exchange(const QByteArray& frame, int timeoutMs = 5000);
  void close();

 private:
  int m_fd = -1;
};
