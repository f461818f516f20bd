#pragma once
#include <QDateTime>
#include <QString>
#include <QVector>

// One event message for a Dovuz-Reviveda gateway, as it waits in dovuz_queued.
struct TDovuzMessage {
  int id = 0;                // row id in dovuz_queued, 0 until read back from the queue
  QString event_guid;        // 36 characters 8-4-4-4-12, no braces
  qint64 event_type = 0;     // 0..16 (0 is also the keep-alive type)
  QDateTime event_time;      // time of the event as the device reported it
  QString source_guid;       // obj.guid, may be empty
  int config_status = 0;     // always 0 in messages made here
  QString who_guid;          // always empty in messages made here
  QString event_info;        // message text of the event
  QString event_card;        // the event card line
  QDateTime created_at;      // set by the database when queued
  int gateway_id = 0;        // dovuz_gateways.id
  int sgn_id = 0;            // number of the source event
  int automatic = 0;         // 1 = chosen by the scanner, 0 = sent by an operator
};

using TDovuzMessageArray = QVector<TDovuzMessage>;

// What an event row contributes to its message (from arc for the scanner, sgn for the console).
struct TDovuzEventRow {
  int sgnId = 0;
  int objectId = 0;
  int messageId = 0;
  int partNum = 0;
  int zoneNum = 0;
  QString messageText;
  QString partName;
  QString zoneName;
  QString objectGuid;
  QDateTime realDate;  // invalid when the row has none
};

// Text of an event whose message code has no text.
QString DovuzUnknownEventText();
// A new GUID as 36 characters without braces (empty when none can be made).
QString NewDovuzGuid();
// The time stored for an event without a device time (day zero of the installation's clock).
QDateTime DovuzZeroTime();
// "[obj]: (код: mes) info, раздел n (name), зона n (name)".
QString DovuzEventCard(int objectId, int messageId, const QString& eventInfo, int partNum,
                       const QString& partName, int zoneNum, const QString& zoneName);
// The message of one event, converted to the given type, for the given gateway.
TDovuzMessage BuildDovuzMessage(const TDovuzEventRow& row, int eventType, int gatewayId,
                                bool automatic);
