#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>

#include "gathex/net/terminalsettings.h"

// A connected TCP socket of one terminal, read and written by its connection thread with
// blocking calls in short slices, so that every wait also watches the running flag. Another
// thread may only call shutdownNow() (to end the connection from outside).
class TTermSocket {
 public:
  enum class Read { Ok, TimedOut, Closed, Failed, TooLong, Stopped };

  explicit TTermSocket(int fd, TRunningFn running = {});
  ~TTermSocket();
  TTermSocket(const TTermSocket&) = delete;
  TTermSocket& operator=(const TTermSocket&) = delete;

  int fd() const { return m_fd; }
  QString peerAddress() const;
  void setMaxLine(int bytes) { m_maxLine = bytes; }
  // Lines that begin with `marker` (within their first 32 bytes) may be up to `bytes` long.
  void allowLongLines(const QByteArray& marker, int bytes) {
    m_longMarker = marker;
    m_longLimit = bytes;
  }
  // Bound of one writeAll() while the peer accepts nothing; 0: no bound.
  void setSendTimeout(int ms);

  // Writes everything; false with the error text when the peer is gone.
  bool writeAll(const QByteArray& data, QString* error = nullptr);
  // Reads up to and including the terminator; `out` gets the text before it.
  Read readUntil(const QByteArray& terminator, int timeoutMs, QByteArray* out);
  // Reads whatever arrives within timeoutMs (all of it up to the terminator when it comes).
  void drain(const QByteArray& terminator, int timeoutMs);
  // True when the peer has closed its side (a read would return end of stream at once).
  bool peerClosed();
  // Input already received and not yet consumed.
  const QByteArray& pending() const { return m_buffer; }
  void clearInput() { m_buffer.clear(); }

  // Ends the connection: both directions shut down, a blocked reader wakes with Closed.
  void shutdownNow();
  void close();
  bool isOpen() const { return m_fd >= 0 && !m_shut.load(); }

 private:
  bool fill(int waitMs, Read* why);

  int m_fd;
  TRunningFn m_running;
  QByteArray m_buffer;
  int m_maxLine = 1024;
  int m_sendTimeoutMs = 0;
  QByteArray m_longMarker;
  int m_longLimit = 0;
  std::atomic<bool> m_shut{false};
  std::mutex m_closeLock;  // shutdownNow() from another thread never meets a closed number
};
