#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

// One event as the XML export sends it: an alarm (types 10, 11, 12) or an alarm result.
struct TGMCAlarm {
  qint64 id = 0;           // sgn.id
  QDateTime eventTime;     // sgn.sdate
  QDateTime regTime;       // areset2 (alarm) or areset3 (result)
  QString description;
  QString kind = QStringLiteral("другое");  // urn:what
  int code = 328;                           // urn:eventCode
  bool closed = false;                      // an alarm result
  QString street;          // obj.s3
  QString name;            // obj.obj
  QString phone;           // obj.s18
  QString municipality;    // obj.s15
  QString house;           // obj.s4, "/" + obj.s13 when that is not empty
  QString korp;            // obj.s5
};

enum class TGMCEncoding { Utf8, Cp1251 };

// The request document, encoded as its declaration says.
QByteArray BuildGMCRequest(const TGMCAlarm& alarm, TGMCEncoding encoding);
// The content type that names the same encoding.
QByteArray GMCContentType(TGMCEncoding encoding);
// The request as text, for the log.
QString GMCRequestText(const QByteArray& request, TGMCEncoding encoding);

// urn:uid of the first element inside eom:responseDocument of eom:interactionResult; empty when
// the answer has none (or is not XML).
QString ParseGMCUid(const QByteArray& answer);
// An identifier the service gave: not empty and not "-1".
bool GMCUidAccepted(const QString& uid);
// obj.s4 followed by "/" and obj.s13 when s13 is not empty.
QString GMCHouse(const QString& s4, const QString& s13);
