/*
 * Handles RS-202BS packets, which are never answered. Each packet is decoded and logged; kinds 0
 * and 1 end there. Kind 2 is converted through the Altonika table into an event. Before storing,
 * the event is skipped as a repeat if its Contact ID text equals the last stored one and it comes
 * within 6000 ms of the previous handled message.
 */
#include "gathex/serial/rs202bs.h"

#include "gathex/serial/altonikatable.h"
#include "gathex/serial/serialtext.h"

namespace {
constexpr qint64 kRepeatWindowMs = 6000;
constexpr int kEventNotConverted = 900;

QString fields(const TRS202BSRecord& r) {
  return QStringLiteral("event=%1, counter=%2, oid=%3, code=%4, part=%5, zone=%6")
      .arg(r.eventType)
      .arg(r.counter)
      .arg(r.object)
      .arg(r.code)
      .arg(r.part)
      .arg(r.zone);
}
}  // namespace

TRS202BS::TRS202BS(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TAltonikaStation(settings, serverStop, parent), m_decoder(MakeRS202BSDecoder()) {}

void TRS202BS::handlePacket(const QByteArray& packet) {
  pause(m_settleMs);
  TRS202BSRecord r;
  const int rc = m_decoder->decode(packet, now(), r);
  QByteArray shown = packet;
  shown.replace("\r\n", "");
  if (rc != 0) {
    decodeError(shown, rc);
    return;
  }
  log().WriteLine(QStringLiteral("Приняли посылку: [%1]").arg(VisibleText(shown)));
  if (r.kind == 0 || r.kind == 1) return;
  if (r.kind != 2) {
    log().WriteLine(QStringLiteral("Неизвестный формат сообщения"));
    return;
  }
  handle(r);
}

void TRS202BS::handle(const TRS202BSRecord& r) {
  log().WriteLine(QStringLiteral("Посылка: ") + fields(r));
  // A negative result means the code has no Contact ID entry, and the event is stored as 900 with
  // qualifier 3 and the record's fields in its note.
  int code = AltonikaToContactId(r.code);
  int qualifier = 1;
  QString note;
  if (code >= 0) {
    // Event type 2 stores a restore (qualifier 3), types 0 and 3 add a note, and other types keep
    // qualifier 1 without a note.
    switch (r.eventType) {
      case 0:
        note = QStringLiteral("Альтоника: сообщение с признаком другого формата");
        log().WriteLine(QStringLiteral("Cообщение с признаком другого формата"));
        break;
      case 1:
        log().WriteLine(QStringLiteral("Тип сообщения: тревога / снятие с охраны"));
        break;
      case 2:
        qualifier = 3;
        log().WriteLine(QStringLiteral("Тип сообщения: восстановление / взятие под охрану"));
        break;
      case 3:
        note = QStringLiteral("Альтоника: повторное сообщение");
        log().WriteLine(QStringLiteral("Повторное сообщение"));
        break;
      default:
        break;
    }
  } else {
    log().WriteErrorFrom(
        QStringLiteral("Не задано соответствие между кодом события %1 альтоники и ACID").arg(r.code),
        className());
    code = kEventNotConverted;
    qualifier = 3;
    note = QStringLiteral("!!! Сообщение из системы Альтоника не преобразовано (") + fields(r) +
           QLatin1Char(')');
  }
  const TEvent e = buildEvent(r.object, code, qualifier, r.part, r.zone, note);
  const QDateTime t = now();
  const bool withinWindow = m_lastTime.isValid() && m_lastTime.msecsTo(t) <= kRepeatWindowMs;
  // The time is taken for every handled message, even skipped or failed ones, so the window runs
  // from the previous message. The same text at 0, 5 and 10 s is stored once, since each gap is
  // 5000 ms.
  m_lastTime = t;
  if (withinWindow && e.contactId == m_lastText) {
    log().WriteLine(QStringLiteral("Пропуск дублированного сообщения"));
    return;
  }
  // Only a committed event counts for the repeat check, so a repeat of a lost one is stored.
  if (!storeEvent(e)) {
    log().WriteErrorFrom(QStringLiteral("событие не записано: ") + e.contactId, className());
    return;
  }
  m_lastText = e.contactId;
  recordSignalLevel(r.object, r.level);
}
