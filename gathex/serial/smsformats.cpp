/*
 * Pure parsers behind the incoming SMS station, none of which talk to the modem or database. They
 * split an AT+CMGL text-mode listing into entries and unpack hex-encoded bodies. They also turn
 * Satel, Hungarian CTID and SIA bodies into Contact ID texts: 15 characters plus
 * ContactIdChecksum. ContactIdInSms instead looks for a ready Contact ID text inside a body. SIA
 * codes reach the database only through the lookup the caller passes.
 */
#include "gathex/serial/smsformats.h"

#include <QRegularExpression>

#include "gathex/intake/contactid.h"
#include "shared/log/logger.h"
#include "shared/text/cp1251.h"

namespace {

// Decimal first, hexadecimal as the fallback: "12" reads as 12 and "0C" as 12, while negative
// values are refused.
bool readNumber(const QString& text, int* out) {
  bool ok = false;
  int v = text.toInt(&ok, 10);
  if (!ok) v = text.toInt(&ok, 16);
  if (!ok || v < 0) return false;
  *out = v;
  return true;
}

bool isHex(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]+$"));
  return re.match(text).hasMatch();
}

// The value is padded to four hex digits in the case the caller picks, for example 4660 gives
// "1234"; the Hungarian path uses upper case and the SIA path lower case.
QString hex4(int v, bool upper) {
  const QString s = QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
  return upper ? s.toUpper() : s.toLower();
}

QString withChecksum(const QString& fifteen) { return fifteen + ContactIdChecksum(fifteen); }

}  // namespace

QList<TListedSms> ParseCmglListing(const QByteArray& answer, QByteArray* rest) {
  QList<TListedSms> out;
  QByteArray remaining = answer;
  // An entry is a header line starting with "+CMGL:" followed by one body line.
  int at = remaining.indexOf("+CMGL:");
  while (at >= 0) {
    remaining = remaining.mid(at);
    TListedSms sms;
    const int headerEnd = remaining.indexOf('\n');
    QByteArray header = headerEnd >= 0 ? remaining.left(headerEnd) : remaining;
    header = header.trimmed();
    // A stray CR inside the header must not reach the AT+CMGD that the index goes into.
    if (const int cr = header.indexOf('\r'); cr >= 0) header.truncate(cr);
    // mid(6) skips "+CMGL:" and the index runs to the first comma. Splitting on '"' puts the
    // status in field 1 and the sender in field 3, so "+CMGL: 3,"REC UNREAD","X"" gives index "3",
    // status "REC UNREAD" and sender "X".
    sms.index = QString::fromLatin1(header.mid(6, header.indexOf(',') - 6)).trimmed();
    const QList<QByteArray> quoted = header.split('"');
    sms.status = QString::fromLatin1(quoted.value(1));
    sms.sender = QString::fromLatin1(quoted.value(3)).trimmed();
    // A header with no newline is kept with complete still false, so the station holds it for the
    // next pass.
    if (headerEnd < 0) {
      remaining.clear();
      out << sms;  // the listing broke off inside the header
      break;
    }
    remaining = remaining.mid(headerEnd + 1);
    const int bodyEnd = remaining.indexOf('\n');
    if (bodyEnd < 0) {
      sms.body = remaining.trimmed();
      remaining.clear();
      out << sms;  // the body line never ended
      break;
    }
    // Only the first line after the header becomes the body, with trailing CRs removed.
    sms.body = remaining.left(bodyEnd);
    while (sms.body.endsWith('\r')) sms.body.chop(1);
    sms.complete = true;
    remaining = remaining.mid(bodyEnd + 1);
    out << sms;
    // The search goes on from just after the body, so text before the next header is skipped and
    // does not reach rest.
    at = remaining.indexOf("+CMGL:");
  }
  if (rest) {
    // The echo of the command and the final result code belong to the listing.
    QList<QByteArray> kept;
    for (const QByteArray& l : remaining.split('\n')) {
      const QByteArray t = l.trimmed();
      // Blank lines, "OK" and the command echo are dropped; what remains is joined with CR LF.
      if (t.isEmpty() || t == "OK" || t.toUpper().startsWith("AT+CMGL")) continue;
      kept << t;
    }
    *rest = kept.join("\r\n");
  }
  return out;
}

QString UnpackSmsBody(const QString& body) {
  // A 16-character body, the length of a Contact ID text, is kept as it is. Any other non-empty
  // hex body whose length is a multiple of 4 is read as UTF-16 code units, so "00410042" gives
  // "AB".
  if (body.size() == 16 || body.isEmpty() || body.size() % 4 != 0 || !isHex(body)) return body;
  QString out;
  for (int i = 0; i < body.size(); i += 4) out += QChar(static_cast<char16_t>(body.mid(i, 4).toUShort(nullptr, 16)));
  return out;
}

bool ParseSatelFields(const QString& source, TSatelFields* out) {
  if (source.size() != 9) return false;
  QString nine = source;
  // Every A or a is read as 0 before the fields are parsed.
  nine.replace(QLatin1Char('A'), QLatin1Char('0')).replace(QLatin1Char('a'), QLatin1Char('0'));
  TSatelFields f;
  // Example: "113001002" gives qualifier 1, event 130, group 1 and zone 2; any first character but
  // '1' gives qualifier 3.
  f.qualifier = nine.at(0) == QLatin1Char('1') ? 1 : 3;
  bool ok = false;
  f.event = nine.mid(1, 3).toInt(&ok, 10);
  if (!ok || f.event < 0) return false;
  if (!readNumber(nine.mid(4, 2), &f.group) || f.group > 99) return false;
  if (!readNumber(nine.mid(6, 3), &f.zone) || f.zone > 999) return false;
  *out = f;
  return true;
}

bool ParseEventForm(const QString& body, int* objectId, TSatelFields* out) {
  *objectId = -1;
  // Drops the 6-character "Event=", the last character and every comma. Example:
  // "Event=1234,113001002;" gives account 1234 and fields "113001002". An account that is not
  // decimal is read as hex and raised by 10000, so "00FF" gives 10255.
  QString t = body.mid(6);
  t.chop(1);
  t.remove(QLatin1Char(','));
  if (t.size() < 4) return false;
  QString account = t.left(4);
  account.replace(QLatin1Char('A'), QLatin1Char('0')).replace(QLatin1Char('a'), QLatin1Char('0'));
  bool ok = false;
  int id = account.toInt(&ok, 10);
  if (!ok || id < 0) {
    id = account.toInt(&ok, 16);
    if (!ok || id < 0) return false;
    id += 10000;
  }
  *objectId = id;
  return ParseSatelFields(t.mid(4), out);
}

bool IsHungarianSms(const QString& body) {
  // The second pattern is the marker with a NUL after each letter; HungarianTexts removes the NULs
  // before parsing.
  return body.contains(QStringLiteral("CTID#")) || body.contains(QString::fromUtf8("C\0T\0I\0D\0#", 9));
}

bool HungarianTexts(const QString& source, TLogger& log, QStringList* texts) {
  log.WriteLine(QStringLiteral("Венгерский формат"));
  QString body = source;
  body.remove(QChar(0));
  log.WriteLine(QStringLiteral("cleaned message: \"") + body + QLatin1Char('"'));
  const int hash = body.indexOf(QLatin1Char('#'));
  // Takes the eleven characters after the first '#': four hex account digits and seven decimal
  // digits. Example: "12341130002" gives "1234" + "18" + "1" + "130" + "00" + "002", with the
  // group always "00", and then the checksum.
  const QString part = body.mid(hash + 1, 11).trimmed();
  static const QRegularExpression mask(QStringLiteral("^[0-9A-Fa-f]{4}[0-9]{7}$"));
  if (!mask.match(part).hasMatch()) {
    log.WriteLine(QStringLiteral("does not match mask %4c%7d"));
    return false;
  }
  const int account = part.left(4).toInt(nullptr, 16);
  *texts << withChecksum(hex4(account, true) + QStringLiteral("18") + part.mid(4, 1) + part.mid(5, 3) +
                         QStringLiteral("00") + part.mid(8, 3));
  return true;
}

bool SiaTexts(const QString& source, const TSiaLookup& lookup, TLogger& log, QStringList* texts) {
  log.WriteLine(QStringLiteral("SIA формат"));
  log.WriteLine(QStringLiteral("Обрабатываю SIA формат: ") + source);
  const QString body = source.toUpper();
  const QStringList parts = body.split(QLatin1Char('#'));
  const QString accountText = parts.value(0).trimmed();
  bool ok = false;
  const int account = accountText.toInt(&ok, 16);
  // At least two '#' are needed, so that one block lies between the account and the final part,
  // and the account must fit in four hex digits.
  if (!ok || account < 0 || account > 0xFFFF || parts.size() < 3) return false;
  static const QRegularExpression block(QStringLiteral("^([A-Z]+)([0-9]+)$"));
  QStringList found;
  // blocks between two "#": every part but the account and what follows the last "#"
  for (int i = 1; i + 1 < parts.size(); ++i) {
    const auto m = block.match(parts.at(i).trimmed());
    if (!m.hasMatch()) return false;
    const QString code = m.captured(1);
    const QString keyText = m.captured(2);
    log.WriteLine(QStringLiteral("SIACode: ") + code + QStringLiteral(";SIAKey: ") + keyText);
    // The key becomes the zone and must fit in three digits.
    const int key = keyText.toInt(&ok);
    if (!ok || key > 999) return false;
    const int message = lookup ? lookup(code) : -1;
    // Without a lookup, or with a code it cannot map to 1...9999, the whole body fails and no text
    // is added.
    if (message < 1 || message > 9999) return false;
    const QString number = QStringLiteral("%1").arg(message, 4, 10, QLatin1Char('0'));
    // The message number is padded to four digits, its last digit goes in the qualifier place and
    // its first three in the event place. Example: account 0x1A2B, message 1130 and key 5 give
    // "1a2b" + "18" + "0" + "113" + "00" + "005".
    found << withChecksum(hex4(account, false) + QStringLiteral("18") + number.mid(3, 1) + number.left(3) +
                          QStringLiteral("00") + QStringLiteral("%1").arg(key, 3, 10, QLatin1Char('0')));
  }
  if (found.isEmpty()) return false;
  *texts << found;
  return true;
}

bool ContactIdInSms(const QString& body, QStringList* texts) {
  static const QRegularExpression re(QStringLiteral("[0-9A-Fa-f]{4}18[0-9A-Fa-f]{10}"));
  auto m = re.match(body);
  if (!m.hasMatch()) {
    QString odd;
    // With no match, the search is repeated on characters 0, 2, 4 and so on, so a text whose
    // characters alternate with filler still matches.
    for (int i = 0; i < body.size(); i += 2) odd += body.at(i);
    m = re.match(odd);
  }
  if (!m.hasMatch()) return false;
  *texts << m.captured(0);
  return true;
}
