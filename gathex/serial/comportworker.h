#pragma once
#include <QByteArray>
#include <QSerialPort>
#include <QStringList>

#include "gathex/serial/communication.h"

class TLogger;
class TStopSignal;

// TCommunication over an already configured port. It never opens or closes the port; it frees
// it only when told it owns it. With direction control it drives RTS for a half-duplex line
// (off while receiving, on while sending); with the filter only bytes 14 ... 127 are kept. Its
// waits end when the stop signal is raised (none: the server's).
class TComPortWorker : public TCommunication {
 public:
  TComPortWorker(QSerialPort* port, bool filter, bool ownsPort, bool directionControl,
                 TLogger* log = nullptr, const TStopSignal* stop = nullptr);
  ~TComPortWorker() override;
  TComPortWorker(const TComPortWorker&) = delete;
  TComPortWorker& operator=(const TComPortWorker&) = delete;

  bool IsOpen() override;
  int GetTimeout() override { return m_defaultTimeout; }
  bool Send(const QByteArray& text) override;
  bool WaitFor(QByteArray& received, const QByteArray& expected, int timeoutMs) override;
  bool WaitForAny(QByteArray& received, const QList<QByteArray>& texts, int timeoutMs) override;
  bool WaitFor(QByteArray& received, const QByteArray& expected) override;
  bool WaitForAny(QByteArray& received, const QList<QByteArray>& texts) override;
  bool WaitFor(const QByteArray& expected, int timeoutMs) override;
  bool WaitForAny(const QList<QByteArray>& texts, int timeoutMs) override;
  bool WaitFor(const QByteArray& expected) override;
  bool WaitForAny(const QList<QByteArray>& texts) override;

  virtual int DefaultTimeout() { return 300; }
  virtual void Purge();
  virtual void ReadAvailable(QByteArray& text);
  virtual void Write(const QByteArray& text);

 private:
  bool keep(char ch) const;

  QSerialPort* m_port;
  bool m_ownsPort;
  int m_defaultTimeout;
  bool m_directionControl;
  bool m_filter;
  TLogger* m_log;
  const TStopSignal& m_stop;
};
