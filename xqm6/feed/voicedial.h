#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

#include "shared/result/result.h"
#include "shared/thread/stopsignal.h"

class QSerialPort;

// Waits of the modem dialogue, in milliseconds, and how often a set-up command is sent before
// the call gives up.
struct TDialTimeouts {
  int setupAnswer = 5000;
  int dialAnswer = 10000;
  int gainAnswer = 2000;
  int setupAttempts = 3;
};

// Calls a telephone number through a voice modem on a serial port (19200 baud 8N1, software
// flow control, DTR on), so that the operator can talk to the client on the handset. One
// object per call; it owns its port and may live on any one thread at a time. cancel() may be
// called from another thread and ends every wait early.
class TVoiceDialer {
 public:
  explicit TVoiceDialer(const TDialTimeouts& timeouts = {});
  ~TVoiceDialer();
  TVoiceDialer(const TVoiceDialer&) = delete;
  TVoiceDialer& operator=(const TVoiceDialer&) = delete;

  // Opens the port and dials; on failure resets the modem, closes the port and fails with the
  // operator's text ("Занято", "Ошибка на комманду ATD", ...).
  TResult dial(const QString& portName, const QString& number);
  // Resets the modem and closes the port (nothing when it is not open).
  void hangUp();
  void cancel() { m_cancel.raise(); }
  bool isOpen() const;

  // Texts the dialogue sends, in order (for the log and for tests of a modem's side).
  const QList<QByteArray>& sent() const { return m_sent; }

 private:
  bool send(const QByteArray& text);
  // Waits for one of the answers; the index of the one seen, -1 on timeout or cancel.
  int waitForAny(const QList<QByteArray>& answers, int timeoutMs);
  TResult setupCommand(const QByteArray& command);
  TResult fail(const QString& text);
  void sleepMs(int ms);

  TDialTimeouts m_t;
  std::unique_ptr<QSerialPort> m_port;
  QByteArray m_buffer;
  QList<QByteArray> m_sent;
  TStopSignal m_cancel;  // raised by cancel(); every wait of the call ends on it
};

extern const char* const kDialBusyText;      // "Занято"
extern const char* const kDialErrorText;     // "Ошибка на комманду ATD"
