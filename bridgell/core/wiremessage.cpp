/*
 * Builds the XML event document a gateway receives and reads the gateway's reply.
 * BuildEventDocument escapes each text field and formats the event time through
 * DovuzEventTimeText. KeepAliveMessage fills only the GUID, type, time and source of a message.
 * ParseGatewayReply walks the reply with a stream reader and gathers the text of its errorresult
 * and errorcomment elements into a TGatewayReply.
 */
#include "bridgell/core/wiremessage.h"

#include <QXmlStreamReader>

QString DovuzEventTimeText(const QDateTime& t) {
  const QDateTime local = t.toLocalTime();
  QString text = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
  const int offset = local.offsetFromUtc();
  if (offset == 0) return text + QLatin1Char('Z');
  // offsetFromUtc is in seconds and a is whole minutes: +10800 s gives a=180 and "+03:00", and
  // -16200 s gives a=270 and "-04:30".
  const int a = std::abs(offset) / 60;
  return text + (offset > 0 ? QLatin1Char('+') : QLatin1Char('-')) +
         QStringLiteral("%1:%2").arg(a / 60, 2, 10, QLatin1Char('0')).arg(a % 60, 2, 10, QLatin1Char('0'));
}

QByteArray BuildEventDocument(const TDovuzMessage& m) {
  // Escaped for XML; control characters, which XML cannot carry at all, become spaces.
  auto x = [](const QString& s) {
    QString t = s;
    // Control characters other than tab, CR and LF are replaced before escaping, because escaping
    // cannot make them legal in XML.
    for (QChar& c : t)
      if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
        c = QLatin1Char(' ');
    return t.toHtmlEscaped();
  };
  const QStringList lines = {
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
      QStringLiteral("\t<EventMessage>"),
      QStringLiteral("\t<EventGUID>%1</EventGUID>").arg(x(m.event_guid)),
      QStringLiteral("\t<EventType>%1</EventType>").arg(m.event_type),
      QStringLiteral("\t<EventTime>%1</EventTime>").arg(DovuzEventTimeText(m.event_time)),
      QStringLiteral("\t<SourceObjectGUID>%1</SourceObjectGUID>").arg(x(m.source_guid)),
      QStringLiteral("\t<ObjectConfigurationStatus>%1</ObjectConfigurationStatus>").arg(m.config_status),
      QStringLiteral("\t<WhoObjectGUID>%1</WhoObjectGUID>").arg(x(m.who_guid)),
      QStringLiteral("\t<EventInfoContent>%1</EventInfoContent>").arg(x(m.event_info)),
      QStringLiteral("\t<EventCardContent>%1</EventCardContent>").arg(x(m.event_card)),
      QStringLiteral("</EventMessage>"),
  };
  return lines.join(QStringLiteral("\r\n")).toUtf8();
}

TDovuzMessage KeepAliveMessage(const QString& stationGuid) {
  TDovuzMessage m;
  m.event_guid = NewDovuzGuid();
  m.event_type = 0;
  m.event_time = QDateTime::currentDateTime();
  m.source_guid = stationGuid;
  return m;
}

TGatewayReply ParseGatewayReply(const QByteArray& body) {
  TGatewayReply r;
  // A blank body is reported as unreadable without running the parser.
  if (body.trimmed().isEmpty()) {
    r.code = kReplyUnreadable;
    r.comment = QStringLiteral("ParseResponse(): exception: empty server response");
    return r;
  }
  QXmlStreamReader xml(body);
  QString current;
  QString text;
  bool haveCode = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      // Names are compared lower-cased, so ErrorResult and ERRORRESULT both match. Any other start
      // element leaves current as it is, so text inside a nested element still adds to the open
      // one.
      const QString name = xml.name().toString().toLower();
      if (name == QLatin1String("errorresult") || name == QLatin1String("errorcomment")) {
        current = name;
        text.clear();
      }
    } else if (token == QXmlStreamReader::Characters && !current.isEmpty()) {
      text += xml.text();
    } else if (token == QXmlStreamReader::EndElement && !current.isEmpty() &&
               xml.name().toString().toLower() == current) {
      if (current == QLatin1String("errorresult")) {
        bool ok = false;
        // A non-numeric errorresult leaves haveCode unset. When several numeric ones appear, the
        // last one wins.
        const int v = text.trimmed().toInt(&ok);
        if (ok) {
          r.code = v;
          haveCode = true;
        }
      } else {
        r.comment = text;
      }
      current.clear();
      text.clear();
    }
  }
  // A malformed document outweighs any code already read: the result is kReplyUnreadable with the
  // reader's message.
  if (xml.hasError()) {
    r.code = kReplyUnreadable;
    r.comment = QStringLiteral("ParseResponse(): exception: ") + xml.errorString();
    return r;
  }
  // Without a numeric errorresult the reply counts as no result, and any comment that was read is
  // dropped.
  if (!haveCode) r.code = kReplyNoResult;
  if (!haveCode) r.comment.clear();
  return r;
}
