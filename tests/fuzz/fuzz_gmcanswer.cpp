// Answers of the XML alarm export's service: the identifier it gives (urn:uid of the first
// element of the response document), from whatever bytes come back.
#include <QXmlStreamWriter>

#include "gathex/export/gmcrequest.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

// Characters an XML text can carry as they are (line ends are normalised by every reader).
bool plainXmlText(const QString& s) {
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if (u < 0x20 || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) return false;
  }
  return true;
}

QByteArray answerWith(const QString& uid) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument();
  w.writeNamespace(QStringLiteral("urn:eis:sti4ei:eom:4.0"), QStringLiteral("eom"));
  w.writeNamespace(QStringLiteral("urn:eis:lsm:cmc-titan:DataObjects"), QStringLiteral("urn"));
  w.writeStartElement(QStringLiteral("urn:eis:sti4ei:eom:4.0"), QStringLiteral("interactionResponse"));
  w.writeStartElement(QStringLiteral("urn:eis:sti4ei:eom:4.0"), QStringLiteral("interactionResult"));
  w.writeStartElement(QStringLiteral("urn:eis:sti4ei:eom:4.0"), QStringLiteral("responseDocument"));
  w.writeStartElement(QStringLiteral("urn:eis:lsm:cmc-titan:DataObjects"), QStringLiteral("eventInfoReceptionResponse"));
  w.writeTextElement(QStringLiteral("urn:eis:lsm:cmc-titan:DataObjects"), QStringLiteral("uid"), uid);
  w.writeEndDocument();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Any answer: an identifier without surrounding blanks, or none.
  const QString any = ParseGMCUid(bytes);
  FUZZ_CHECK(any == any.trimmed());

  // The bytes as the identifier of a well-formed answer come back as they were sent.
  const QString uid = QString::fromUtf8(bytes);
  if (plainXmlText(uid)) FUZZ_CHECK(ParseGMCUid(answerWith(uid)) == uid.trimmed());
  return 0;
}
