#pragma once
#include "gathex/serial/altonikarecords.h"
#include "gathex/serial/altonikastation.h"

// Altonika RS-201PN and RS-202PN receivers (polled): events are stored, then the receiver is
// polled again (an answer to a poll) or acknowledged (an event it sent unasked). An event that
// was not stored is neither polled past nor acknowledged, so the receiver repeats it.
class TRS201 : public TAltonikaStation {
  Q_OBJECT
 public:
  explicit TRS201(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                  QObject* parent = nullptr);
  ~TRS201() override { endThread(); }

 protected:
  QString className() const override { return QStringLiteral("TRS201"); }
  QString title() const override { return QStringLiteral("Поток Альтоника: RS-201PN и RS-202PN"); }
  QByteArray terminator() const override { return QByteArray(1, '\x14'); }
  void handlePacket(const QByteArray& packet) override;

 private:
  bool store(const TRS201Record& r, const QByteArray& packet);
  void poll();

  std::unique_ptr<TRS201Decoder> m_decoder;
};
