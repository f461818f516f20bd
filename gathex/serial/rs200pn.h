#pragma once
#include "gathex/serial/altonikarecords.h"
#include "gathex/serial/altonikastation.h"

// Altonika RS-200PN receiver (polled, reports object states): state records become one event
// per changed flag, the object's flags being remembered for the life of the program. The
// receiver is answered only once the events of a record are committed; otherwise it repeats.
class TRS200PN : public TAltonikaStation {
  Q_OBJECT
 public:
  explicit TRS200PN(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                    QObject* parent = nullptr);
  ~TRS200PN() override { endThread(); }

  // What the station answers a handled packet with.
  static QByteArray answer() { return QByteArrayLiteral("~K0000000i\r\n"); }

 protected:
  QString className() const override { return QStringLiteral("TRS200PN"); }
  QString title() const override { return QStringLiteral("Поток Альтоника: RS-200PN"); }
  QByteArray terminator() const override { return QByteArrayLiteral("\r\n"); }
  void handlePacket(const QByteArray& packet) override;

 private:
  bool handle(const TRS200PNRecord& r);
  bool stateChanges(const TRS200PNRecord& r);

  std::unique_ptr<TRS200PNDecoder> m_decoder;
  QByteArray m_buffer;  // received text until a whole packet is there
};

// The text of a receiver system message (type 2).
QString RS200PNSystemMessage(int code, int object);
// The packet as the log shows it: its first two characters, ": ", the rest as hexadecimal bytes.
QString RS200PNLogForm(const QByteArray& packet);
// The remembered flags of an object (-1: none yet), process-wide.
int RS200PNRememberedFlags(int object);
