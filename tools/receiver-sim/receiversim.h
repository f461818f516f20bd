#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "tools/simline/simline.h"

// Plays a Sur-Gard receiver's computer output on a serial line: sends lines ending in DC4 and
// reads the acknowledgements. The line is a serial port opened by its path, or the master side
// of a pseudo-terminal pair the simulator creates (the station then opens slavePath()).
class TReceiverSim {
 public:
  // A real (or USB) serial port, raw, at the given speed.
  bool openPort(const QString& path, int speed) { return m_line.openPort(path, speed); }
  // A new pseudo-terminal pair; slavePath() is what the station opens.
  bool createPty() { return m_line.createPty(); }
  void close() { m_line.close(); }
  bool isOpen() const { return m_line.isOpen(); }
  QString slavePath() const { return m_line.slavePath(); }
  QString error() const { return m_line.error(); }

  // Called while waiting (a test serves its event loop here).
  void setIdle(std::function<void()> idle) { m_line.setIdle(std::move(idle)); }

  // Sends the line followed by DC4 (cp1251 bytes of the text).
  bool sendLine(const QString& line);
  // Reads until an ACK came or timeoutMs passed; the bytes that came back.
  QByteArray waitAck(int timeoutMs);
  // Sends the line and waits for its ACK, repeating the line (as a receiver does) up to
  // `attempts` times. True when it was acknowledged; reply gets everything that came back.
  bool deliver(const QString& line, int timeoutMs, int attempts, QByteArray* reply = nullptr);

 private:
  TSimLine m_line;
};
