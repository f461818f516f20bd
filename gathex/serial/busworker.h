#pragma once
#include <QByteArray>
#include <QSerialPort>

class TLogger;
class TStopSignal;

// The master side of a half-duplex RS-485 bus on a station's port: RTS off while receiving, on
// while sending; only bytes 10 ... 127 are kept. Without a log sink each sink line is a 2 ms
// pause, as the bus timing counts on it. Waits block on the port (no spinning) and end when the
// stop signal is raised.
class TBusPortWorker {
 public:
  TBusPortWorker(QSerialPort* port, bool ownsPort, TLogger* sink, const TStopSignal& stop);
  ~TBusPortWorker();
  TBusPortWorker(const TBusPortWorker&) = delete;
  TBusPortWorker& operator=(const TBusPortWorker&) = delete;

  bool isOpen() const { return m_port && m_port->isOpen(); }
  void receiveMode();
  void transmitMode();
  // Reads (and drops) whatever waits; sinks "$$$: " + it when anything came.
  void drain();
  // Transmit mode, then the text one byte at a time with 2 ms before each.
  void send(const QByteArray& text);
  // Collects the reply until it holds `expected` (any case) or the time is up.
  bool waitFor(QByteArray& reply, int timeoutMs, const QByteArray& expected);
  // Up to `tries` attempts: drain, 50 ms settle, send, wait. True when the expected text came;
  // otherwise the last attempt decides: a non-empty reply counts when `strict` is clear.
  bool request(const QByteArray& command, QByteArray& reply, bool strict, int timeoutMs, int tries,
               const QByteArray& expected = {});

  // The settle pause before each command (50 ms); benchmarks and tests keep it.
  static constexpr int kSettleMs = 50;

 private:
  void sink(const QString& line);
  void readInto(QByteArray& text);

  QSerialPort* m_port;
  bool m_ownsPort;
  TLogger* m_sink;
  const TStopSignal& m_stop;
};
