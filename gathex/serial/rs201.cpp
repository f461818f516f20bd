/*
 * Handles RS-201PN and RS-202PN packets. Known broken-line packets are logged and answered with a
 * poll; others are decoded and handled by kind. For kind 0 an event is stored before the receiver
 * is polled, and for kind 2 before it is acknowledged. Kinds 1 and 3 are only polled or
 * acknowledged. Event code 1 means the packet carries no event.
 */
#include "gathex/serial/rs201.h"

#include "gathex/serial/serialtext.h"

namespace {
// Packets the receivers send when their line is broken; answered with a poll.
const QByteArray kInvalidPackets[] = {"I50X95P95563:23I5I5I515FFFF", "I50X95R95563:23I5I5I515FFFF",
                                      "I50X95E95563:23I5I5I515FFFF"};
constexpr char kACK = 0x06;
constexpr int kNoEvent = 1;
}  // namespace

TRS201::TRS201(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TAltonikaStation(settings, serverStop, parent), m_decoder(MakeRS201Decoder()) {}

void TRS201::poll() { send(m_decoder->pollCommand(now())); }

bool TRS201::store(const TRS201Record& r, const QByteArray& packet) {
  // Mark R stores the event as a restore (qualifier 3), any other mark as qualifier 1; mark P adds
  // the repeat note.
  const int qualifier = r.mark == QLatin1Char('R') ? 3 : 1;
  const QString note = r.mark == QLatin1Char('P') ? QStringLiteral("Альтоника: повторное сообщение") : QString();
  if (!storeEvent(r.object, r.eventCode, qualifier, r.group, r.zone, note)) {
    log().WriteErrorFrom(QStringLiteral("Ошибка при обработке посылки [") + VisibleText(packet) +
                             QStringLiteral("]: событие не записано, подтверждение не отправлено"),
                         className());
    return false;
  }
  // The signal level is recorded only for a stored event.
  recordSignalLevel(r.object, r.level);
  return true;
}

void TRS201::handlePacket(const QByteArray& packet) {
  for (const QByteArray& bad : kInvalidPackets) {
    // The known text may lie anywhere in the packet.
    if (packet.contains(bad)) {
      log().WriteErrorFrom(QStringLiteral("Неверная посылка: [%1]").arg(VisibleText(packet)), className());
      poll();
      return;
    }
  }
  TRS201Record r;
  if (const int rc = m_decoder->decode(packet, now(), r); rc != 0) {
    decodeError(packet, rc);
    return;
  }
  const bool event = r.eventCode != kNoEvent;
  if ((r.kind == 0 || r.kind == 2) && event)
    log().WriteLine(QStringLiteral("Приняли посылку: [%1]").arg(VisibleText(packet)));
  switch (r.kind) {
    case 0:
      // A failed store returns without polling, so the receiver sends the event again.
      if (event && !store(r, packet)) return;
      poll();
      return;
    case 1:
      poll();
      return;
    case 2:
      if (event && !store(r, packet)) return;
      send(QByteArray(1, kACK));
      return;
    case 3:
      send(QByteArray(1, kACK));
      return;
    default:
      log().WriteLine(QStringLiteral("Неизвестный формат сообщения"));
      return;
  }
}
