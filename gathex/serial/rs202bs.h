#pragma once
#include "gathex/serial/altonikarecords.h"
#include "gathex/serial/altonikastation.h"

// Altonika RS-202BS receiver: it sends on its own and is never answered. Its codes go through
// the Altonika table; the same text again within 6 seconds of the previous message is a repeat
// and is not stored.
class TRS202BS : public TAltonikaStation {
  Q_OBJECT
 public:
  explicit TRS202BS(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                    QObject* parent = nullptr);
  ~TRS202BS() override { endThread(); }

 protected:
  QString className() const override { return QStringLiteral("TRS202BS"); }
  QString title() const override { return QStringLiteral("Поток Альтоника: RS-202BS"); }
  QByteArray terminator() const override { return QByteArrayLiteral("\r\n"); }
  void handlePacket(const QByteArray& packet) override;

 private:
  void handle(const TRS202BSRecord& r);

  std::unique_ptr<TRS202BSDecoder> m_decoder;
  QString m_lastText;      // the last stored Contact ID text
  QDateTime m_lastTime;    // the time of the previous handled message
};
