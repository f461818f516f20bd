#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "shared/dovuz/dovuzmessage.h"

// The XML EventMessage document a gateway receives, and the reading of its reply.

// "yyyy-MM-ddTHH:mm:ss.zzz" in local time with "+hh:mm"/"-hh:mm", or "Z" at offset zero.
QString DovuzEventTimeText(const QDateTime& t);
// The eleven-line document (CR LF between lines, none after the last), UTF-8. Texts are
// escaped for XML so that no value can change the document's structure.
QByteArray BuildEventDocument(const TDovuzMessage& m);
// The keep-alive message: new GUID, type 0, now, source = the station's GUID.
TDovuzMessage KeepAliveMessage(const QString& stationGuid);

// Result of one exchange with a gateway: codes 0..3 are success.
struct TGatewayReply {
  int code = -20;
  QString comment;
  bool success() const { return code >= 0 && code <= 3; }
};
// Codes made by the link itself.
constexpr int kReplyNoResult = -20;
constexpr int kReplyUnreadable = -1;
constexpr int kReplySendFailed = -10;

// Reads errorresult / errorcomment (names in any case) from the reply body.
TGatewayReply ParseGatewayReply(const QByteArray& body);
