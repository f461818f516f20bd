/*
 * Builds the XML request for one event and returns the bytes in the encoding its declaration
 * names. GMCContentType and GMCRequestText use the same TGMCEncoding for the header and for
 * logging. ParseGMCUid reads the identifier back out of the service's answer, and GMCUidAccepted
 * decides whether that identifier counts.
 */
#include "gathex/export/gmcrequest.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "shared/text/cp1251.h"

namespace {
const QString kEom = QStringLiteral("urn:eis:sti4ei:eom:4.0");
const QString kUrn = QStringLiteral("urn:eis:lsm:cmc-titan:DataObjects");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
}  // namespace

// Example: "12" and "a" give "12/a"; "12" and "" give "12".
QString GMCHouse(const QString& s4, const QString& s13) {
  return s13.isEmpty() ? s4 : s4 + QLatin1Char('/') + s13;
}

QByteArray GMCContentType(TGMCEncoding encoding) {
  return encoding == TGMCEncoding::Cp1251 ? QByteArray("application/xml; charset=windows-1251")
                                          : QByteArray("application/xml; charset=utf-8");
}

// The writer fills a QString without a start-document call, so no declaration is written. One is
// prepended by hand below, and the whole text is encoded once.
QByteArray BuildGMCRequest(const TGMCAlarm& a, TGMCEncoding encoding) {
  QString body;
  QXmlStreamWriter w(&body);
  w.setAutoFormatting(true);
  w.writeNamespace(kEom, QStringLiteral("eom"));
  w.writeStartElement(kEom, QStringLiteral("interactionRequest"));
  w.writeNamespace(kXsi, QStringLiteral("xsi"));
  w.writeTextElement(kEom, QStringLiteral("serviceId"), QStringLiteral("{urn:eis:lsm:cmc-titan:Service}EventInfoReception"));
  w.writeTextElement(kEom, QStringLiteral("serviceConsumerId"), QStringLiteral("urn:eis:lsm:titan"));
  w.writeStartElement(kEom, QStringLiteral("requestDocument"));
  w.writeNamespace(kUrn, QStringLiteral("urn"));
  w.writeStartElement(kUrn, QStringLiteral("eventInfoReceptionRequest"));
  // The element that declares urn declares xsi too (the writer would leave it to the root).
  w.writeAttribute(QStringLiteral("xmlns:xsi"), kXsi);
  w.writeStartElement(kUrn, QStringLiteral("eventInfoReception"));
  // Every field is written even when its value is empty, as an empty element in the urn namespace.
  auto field = [&](const char* name, const QString& value) { w.writeTextElement(kUrn, QLatin1String(name), value); };
  // The date and the time go in separate elements: "dd.MM.yyyy" and "HH:mm:ss".
  field("docDate", a.eventTime.toString(QStringLiteral("dd.MM.yyyy")));
  field("docTime", a.eventTime.toString(QStringLiteral("HH:mm:ss")));
  field("eventDescription", a.description);
  field("eventAddressStreet", a.street);
  field("fioInf", a.name);
  field("phoneInf", a.phone);
  // Zero-padded to six digits: 328 becomes "000328" and 127 becomes "000127".
  field("eventCode", QString::asprintf("%.6d", a.code));
  field("isClosed", a.closed ? QStringLiteral("true") : QStringLiteral("false"));
  field("municipality", a.municipality);
  field("regDocDate", a.regTime.toString(QStringLiteral("dd.MM.yyyy")));
  field("regDocTime", a.regTime.toString(QStringLiteral("HH:mm:ss")));
  field("eventAddressHouse", a.house);
  field("eventAddressKorp", a.korp);
  field("what", a.kind);
  w.writeEndElement();  // eventInfoReception
  w.writeEndElement();  // eventInfoReceptionRequest
  w.writeEndElement();  // requestDocument
  w.writeTextElement(kEom, QStringLiteral("serviceProducerId"), QStringLiteral("urn:eis:lsm:cmc"));
  w.writeEndElement();  // interactionRequest
  // The declaration names the encoding the bytes are in.
  if (encoding == TGMCEncoding::Cp1251)
    return cp1251::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n") + body);
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body).toUtf8();
}

QString GMCRequestText(const QByteArray& request, TGMCEncoding encoding) {
  return encoding == TGMCEncoding::Cp1251 ? cp1251::decode(request) : QString::fromUtf8(request);
}

// Matches elements by local name only, so any namespace prefix is accepted. It tracks depth: if
// interactionResult opens at depth 2, responseDocument must be at 3, its first child at 4, and uid
// directly inside that child at 5. Deeper uid elements, and children after the first, are ignored.
// Input that is not XML makes the reader stop with an error, which ends the loop with an empty
// result.
QString ParseGMCUid(const QByteArray& answer) {
  QXmlStreamReader r(answer);
  int depth = 0;
  int resultDepth = -1;    // eom:interactionResult
  int responseDepth = -1;  // eom:responseDocument
  int firstDepth = -1;     // the first element inside it
  bool firstSeen = false;
  while (!r.atEnd()) {
    const auto t = r.readNext();
    if (t == QXmlStreamReader::StartElement) {
      ++depth;
      const QStringView n = r.name();
      if (resultDepth < 0 && n == QLatin1String("interactionResult")) {
        resultDepth = depth;
      } else if (resultDepth > 0 && responseDepth < 0 && depth == resultDepth + 1 &&
                 n == QLatin1String("responseDocument")) {
        responseDepth = depth;
      } else if (responseDepth > 0 && !firstSeen && depth == responseDepth + 1) {
        firstSeen = true;
        firstDepth = depth;
      } else if (firstDepth > 0 && depth == firstDepth + 1 && n == QLatin1String("uid")) {
        // Returns at once, so the depth left unbalanced by readElementText does not matter.
        return r.readElementText().trimmed();
      }
    } else if (t == QXmlStreamReader::EndElement) {
      // Checked before decrementing: this is the closing tag of the first child, reached without a
      // uid inside it.
      if (depth == firstDepth) return {};  // the first element had no uid
      --depth;
    }
  }
  return {};
}

// "-1" is treated like no identifier, so the event stays unsent and is posted again.
bool GMCUidAccepted(const QString& uid) { return !uid.isEmpty() && uid != QLatin1String("-1"); }
