/*
 * Parsing helpers for Vistrel replies. A reply is first checked against its command, then read as
 * text, hexadecimal or decimal, and records are cut apart at fixed positions. Every number goes
 * through plainNumber, so no sign, space or prefix is accepted.
 */
#include "gathex/net/vistrelprotocol.h"

#include "gathex/intake/contactid.h"

namespace {

constexpr int kRecordContactIdAt = 19;

// Digits of the base only: QString::toInt would also take a sign, spaces or "0x".
bool plainNumber(const QString& text, int base, int* out) {
  // At most eight characters are taken. A hexadecimal value beyond int range still fails through
  // the ok flag of toInt.
  if (text.isEmpty() || text.size() > 8) return false;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool digit = u >= '0' && u <= '9';
    const bool hex = (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    if (!digit && !(base == 16 && hex)) return false;
  }
  bool ok = false;
  const int v = text.toInt(&ok, base);
  if (!ok) return false;
  *out = v;
  return true;
}

}  // namespace

bool VistrelReplyFits(QByteArray* reply, const QByteArray& command, bool echo, int length) {
  if (reply->isEmpty()) return false;
  if (!echo) return length == 0 || reply->size() == length;
  // With echo on, "+p" with length 5 accepts "p>0012": the first byte matches 'p' and is removed,
  // leaving ">0012".
  if (length != 0 && reply->size() != length + 1) return false;
  if (command.size() < 2 || reply->at(0) != command.at(1)) return false;
  reply->remove(0, 1);
  return true;
}

TVistrelReply VistrelReplyResult(QByteArray reply, TVistrelReplyKind kind, bool prompt) {
  TVistrelReply result;
  // An empty reply becomes a space so that the prompt test still applies: with prompt set, it
  // fails.
  if (reply.isEmpty()) reply = " ";
  if (reply.startsWith('>') != prompt) return result;
  if (reply.startsWith('>')) reply.remove(0, 1);
  result.text = QString::fromLatin1(reply);
  bool ok = true;
  switch (kind) {
    case TVistrelReplyKind::String:
      break;
    case TVistrelReplyKind::Hex:
      ok = plainNumber(result.text, 16, &result.number);
      break;
    case TVistrelReplyKind::Digital:
      // "000A" would fail the decimal digit check, so it is mapped to 10 before that check.
      if (result.text == QLatin1String("000A"))
        result.number = 10;
      else
        ok = plainNumber(result.text, 10, &result.number);
      break;
  }
  result.ok = ok;
  return result;
}

int VistrelVersionBuild(const QString& version) {
  int build = 0;
  // A reply ending in "027" gives 27, and any non-digit ending gives 0.
  return plainNumber(version.right(3), 10, &build) ? build : 0;
}

std::optional<int> VistrelTopPointer(const QString& text) {
  int top = 0;
  if (text.size() < 4 || !plainNumber(text.left(4), 16, &top)) return std::nullopt;
  return top;
}

QString VistrelRecordContactId(const QString& record) { return record.mid(kRecordContactIdAt, 16); }

bool VistrelRecordEmpty(const QString& record) {
  return VistrelRecordContactId(record).compare(QString(16, QLatin1Char('F')), Qt::CaseInsensitive) == 0;
}

bool VistrelRecordIsEvent(const QString& record, int objectId, int messageId) {
  const QString cid = VistrelRecordContactId(record);
  if (cid.size() < 10) return false;
  // Event code then qualifier, as the message id reads them: "130" and "1" give 1301.
  const QString kind = cid.mid(7, 3) + cid.mid(6, 1);
  // The message id is padded to four digits, so 301 is compared as "0301".
  return kind == QStringLiteral("%1").arg(messageId, 4, 10, QLatin1Char('0')) &&
         cid.left(4).compare(ContactIdAccountText(objectId), Qt::CaseInsensitive) == 0;
}
