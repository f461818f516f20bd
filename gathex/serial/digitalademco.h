#pragma once
#include <QByteArray>
#include <QChar>
#include <QString>

#include "gathex/serial/modemstationthread.h"

// What the object device sends over the data connection: 16 characters, then "<<<". A stored
// message is answered with ">>>" CR LF.
inline const QByteArray kDigitalMessageEnd = QByteArrayLiteral("<<<");
inline const QByteArray kDigitalAck = QByteArrayLiteral(">>>\r\n");
// More faulty messages than this in one connection give the call fault event.
inline constexpr int kDigitalFaultLimit = 4;

// One received message, checked.
struct TDigitalMessage {
  enum Result { Short, BadChecksum, Good };
  Result result = Short;
  QString text;        // the 16 characters after cleaning (Short: what there was)
  QChar computed;      // checksum of characters 1 ... 15
  QChar received;      // character 16
  QString contactId;   // Good: the text handed to the intake (the account-9999 event 459 when
                       // the message is not Contact ID)
};

// Every character outside "0"..."9" and "B"..."F" becomes "0".
QString CleanDigitalMessage(const QString& text);
// The 16 characters just before the first "<<<" of a reply (or before its end without one),
// cleaned and checked.
TDigitalMessage CheckDigitalMessage(const QByteArray& reply);

// Direct digital connection (type 5): object devices call the modem and send Contact ID
// messages over the data connection; each valid one is stored, then acknowledged. Voice calls
// are hung up unanswered. "Проводной модем" (cbRgMod): a wired modem, no GSM checks.
class TDigitalAdemco : public TModemStationThread {
  Q_OBJECT
 public:
  explicit TDigitalAdemco(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                          QObject* parent = nullptr);
  ~TDigitalAdemco() override { endThread(); }

  // Waits of the call (tests shorten them; set before start).
  void setCallTimings(int connectMs, int messageMs) {
    m_connectMs = connectMs;
    m_messageMs = messageMs;
  }

 protected:
  void work() override;
  bool openPort() override;
  int checkNetwork() override;
  QString className() const override { return QStringLiteral("TDigitalAdemco"); }

 private:
  void handleCall();
  void messageLoop(const QString& phone);
  bool writeEvent(int messageId, const QString& phone);

  bool m_wired = false;  // cbRgMod
  int m_connectMs = 40000;
  int m_messageMs = 10000;
};
