#pragma once
#include <QSet>

#include "gathex/serial/modemstationthread.h"

struct TListedSms;

// The incoming SMS station (type 14): reads the alarm SMS the modem received, stores each as
// events and deletes it from the modem once its events are committed. A message whose events
// could not be stored stays in the modem and is taken again on the next pass.
class TSMS_ALARM : public TModemStationThread {
  Q_OBJECT
 public:
  explicit TSMS_ALARM(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                      QObject* parent = nullptr);
  ~TSMS_ALARM() override { endThread(); }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TSMS_ALARM"); }

 private:
  void saveMessages(const QByteArray& answer);
  void deleteMessage(const QString& index);
  // The message's events; true when every one was stored.
  bool processMessage(const TListedSms& sms);
  // The Satel short and "Event=" forms. handled: the body was one of them and needs no other
  // format; false when a store failed.
  bool satel(const QString& body, const QString& sender, bool* handled);
  // Stores one Contact ID text (or event 938 of the server when the sender is not allowed).
  bool storeText(const QString& text, const QString& sender, const QString& note = {});
  bool store(const QString& text, const QString& sender, const QString& note = {});
  bool senderRefused(int objectId, const QString& sender);

  bool m_checkPhone = false;
  // Messages already listed (so now "read") whose events are not stored yet.
  QSet<QString> m_pending;
};
