/*
 * Builds and reads Contact ID texts: the account, the fixed "18", the qualifier, the three-digit
 * event code, the two-digit partition and the three-digit zone, then a checksum character. Parsing
 * reads the same positions back and turns the account into an object number, decimal first,
 * otherwise hexadecimal shifted by 10000.
 */
#include "gathex/intake/contactid.h"

#include <climits>

#include "shared/db/dbcodes.h"

namespace {

// Above this an account could not take its 10000 on top: such a text is no number here.
constexpr int kMaxValue = INT_MAX - 10000;

// A whole-text decimal number made of ASCII digits only (no sign, no spaces); false otherwise.
bool decimalValue(const QString& text, int* out) {
  if (text.isEmpty()) return false;
  int v = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int d = c.unicode() - '0';
    if (v > (kMaxValue - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

bool hexValue(const QString& text, int* out) {
  if (text.isEmpty()) return false;
  int v = 0;
  for (QChar c : text) {
    const int d = hexDigit(c);
    if (d < 0 || v > (kMaxValue - d) / 16) return false;
    v = v * 16 + d;
  }
  *out = v;
  return true;
}

// Negative values become 0, and a value wider than width keeps only its leading digits:
// digits(1234, 3) is "123".
QString digits(int value, int width) {
  if (value < 0) value = 0;
  return QString::number(value).rightJustified(width, QLatin1Char('0'), true);
}

}  // namespace

// Each hex digit adds its value, but 0 and any non-hex character add 10. The check is 15 minus the
// sum mod 15, written as a hex digit with 10 shown as '0': "1" sums to 1, which gives 14, 'E'.
QChar ContactIdChecksum(const QString& text) {
  int sum = 0;
  for (QChar c : text) {
    const int d = hexDigit(c);
    sum += d <= 0 ? 10 : d;
  }
  const int c = 15 - sum % 15;
  if (c == 15) return QLatin1Char('F');
  if (c == 10) return QLatin1Char('0');
  if (c > 10) return QLatin1Char(char('B' + (c - 11)));
  return QLatin1Char(char('0' + c));
}

QString ContactIdAccountText(int account) {
  if (account > kLastDecimalAccount)
    return QString::number(account - kHexAccountBase, 16).toUpper().rightJustified(4, QLatin1Char('0'), true);
  return digits(account, 4);
}

QString BuildContactIdText(int account, int eventCode, int qualifier, int partition, int zone) {
  const QString body = ContactIdAccountText(account) + QStringLiteral("18") +
                       digits(qualifier, 1) + digits(eventCode, 3) + digits(partition, 2) +
                       digits(zone, 3);
  return body + ContactIdChecksum(body);
}

// Keeps the first twelve characters and recomputes the checksum for the new zone.
QString ReplaceContactIdZone(const QString& text, int zone) {
  const QString body = text.left(12) + digits(zone, 3);
  return body + ContactIdChecksum(body);
}

// An all-digit account reads as decimal even when it would also be valid hex: "0012" is 12, while
// "12AB" is 0x12AB plus 10000, 14779. Anything else gives -1.
int ContactIdObjectId(const QString& account) {
  int v = 0;
  if (decimalValue(account, &v)) return v;
  if (hexValue(account, &v)) return v + 10000;
  return -1;
}

TContactIdFields ParseContactId(const QString& text) {
  TContactIdFields f;
  int v = 0;
  // The message id puts the qualifier after the event code: event "130" with qualifier "1" reads
  // as 1301.
  if (text.size() >= 10 && decimalValue(text.mid(7, 3) + text.mid(6, 1), &v)) f.messageId = v;
  if (text.size() >= 4) f.objectId = ContactIdObjectId(text.left(4));
  if (text.size() >= 15 && decimalValue(text.mid(12, 3), &v)) {
    f.zoneKey = v;
    f.zoneColumn = v;
  }
  if (text.size() >= 12 && decimalValue(text.mid(10, 2), &v)) f.partition = v;
  return f;
}
