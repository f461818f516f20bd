#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// Plays a Sur-Gard receiver's computer output on a serial line: sends lines ending in DC4 and
// reads the acknowledgements. The line is a serial port opened by its path, or the master side
// of a pseudo-terminal pair the simulator creates (the station then opens slavePath()).
class TReceiverSim {
 public:
  TReceiverSim();
  ~TReceiverSim();
  TReceiverSim(const TReceiverSim&) = delete;
  TReceiverSim& operator=(const TReceiverSim&) = delete;

  // A real (or USB) serial port, raw, at the given speed.
  bool openPort(const QString& path, int speed);
  // A new pseudo-terminal pair; slavePath() is what the station opens.
  bool createPty();
  void close();
  bool isOpen() const { return m_fd >= 0; }
  QString slavePath() const { return m_slavePath; }
  QString error() const { return m_error; }

  // Called while waiting (a test serves its event loop here).
  void setIdle(std::function<void()> idle) { m_idle = std::move(idle); }

  // Sends the line followed by DC4 (cp1251 bytes of the text).
  bool sendLine(const QString& line);
  // Reads until an ACK came or timeoutMs passed; the bytes that came back.
  QByteArray waitAck(int timeoutMs);
  // Sends the line and waits for its ACK, repeating the line (as a receiver does) up to
  // `attempts` times. True when it was acknowledged; reply gets everything that came back.
  bool deliver(const QString& line, int timeoutMs, int attempts, QByteArray* reply = nullptr);

 private:
  int m_fd = -1;
  int m_slave = -1;
  QString m_slavePath;
  QString m_error;
  std::function<void()> m_idle;
};
