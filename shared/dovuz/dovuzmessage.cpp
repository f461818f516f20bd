/*
 * Builds the fields of a Dovuz message from one event row: a fresh GUID, a fallback time and text,
 * and a one-line event card.
 */
#include "shared/dovuz/dovuzmessage.h"

#include <QUuid>

QString DovuzUnknownEventText() { return QStringLiteral("<код события не расшифрован>"); }

QString NewDovuzGuid() {
  const QUuid id = QUuid::createUuid();
  if (id.isNull()) return QString();
  // WithoutBraces and toUpper give the 36-character 8-4-4-4-12 form in upper case.
  return id.toString(QUuid::WithoutBraces).toUpper();
}

QDateTime DovuzZeroTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

namespace {
QString nameSuffix(const QString& name) {
  const QString t = name.trimmed();
  // A blank name adds nothing; otherwise " Hall " becomes " (Hall)".
  return t.isEmpty() ? QString() : QStringLiteral(" (") + t + QLatin1Char(')');
}
}  // namespace

QString DovuzEventCard(int objectId, int messageId, const QString& eventInfo, int partNum,
                       const QString& partName, int zoneNum, const QString& zoneName) {
  // For object 12, code 1101, info "Alarm", part 1 named "Hall" and zone 3 without a name, the
  // result is "[12]: (код: 1101) Alarm, раздел 1 (Hall), зона 3".
  return QStringLiteral("[%1]: (код: %2) %3, раздел %4%5, зона %6%7")
      .arg(objectId)
      .arg(messageId)
      .arg(eventInfo)
      .arg(partNum)
      .arg(nameSuffix(partName))
      .arg(zoneNum)
      .arg(nameSuffix(zoneName));
}

TDovuzMessage BuildDovuzMessage(const TDovuzEventRow& row, int eventType, int gatewayId,
                                bool automatic) {
  TDovuzMessage m;
  m.event_guid = NewDovuzGuid();
  m.event_type = eventType;
  m.event_time = row.realDate.isValid() ? row.realDate : DovuzZeroTime();
  m.source_guid = row.objectGuid;
  m.config_status = 0;
  m.who_guid.clear();
  // The card is built from the resolved event_info, so a blank text shows the unknown-event text
  // in the card too.
  m.event_info = row.messageText.trimmed().isEmpty() ? DovuzUnknownEventText() : row.messageText;
  m.event_card = DovuzEventCard(row.objectId, row.messageId, m.event_info, row.partNum,
                                row.partName, row.zoneNum, row.zoneName);
  m.gateway_id = gatewayId;
  m.sgn_id = row.sgnId;
  m.automatic = automatic ? 1 : 0;
  return m;
}
