#pragma once
#include <atomic>

#include "gathex/serial/modemstationthread.h"
#include "gathex/serial/smspdu.h"

struct TSmsToSend;

// Whether the outgoing SMS stations send (the server's "SMS" switch; on unless switched off).
extern std::atomic<bool> SmsSendingEnabled;

// The outgoing SMS station (type 9): sends every SMS queued in smsout through its GSM modem in
// PDU mode. A message is marked sent only after the modem confirmed it with a message
// reference; otherwise it stays queued with its attempt counter raised.
class TSMS : public TModemStationThread {
  Q_OBJECT
 public:
  explicit TSMS(const TStationSettings& settings, const TStopSignal* serverStop = nullptr, QObject* parent = nullptr);
  ~TSMS() override { endThread(); }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TSMS"); }

 private:
  // One queued message through the modem; true when the modem confirmed it.
  bool send(const TSmsToSend& sms);
  // A message that can never go out (no number, a number that cannot be written) leaves the
  // queue, so that it does not hold back the messages behind it.
  void dropUnsendable(int id, const QString& why);

  TSmsTextOptions m_options;
};
