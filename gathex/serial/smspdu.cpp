/*
 * Builds the hexadecimal text of an outgoing SMS PDU for the modem. SmsAddressField writes the
 * destination and SmsUcs2Hex writes the user data, and MakeSMS joins them between fixed header
 * octets and the user-data length. SmsTpduLength derives from that text the length AT+CMGS needs.
 * ApplySmsTextOptions rewrites the alarm text beforehand and shares no state with the other
 * functions.
 */
#include "gathex/serial/smspdu.h"

#include "shared/log/logger.h"
#include "shared/text/cp1251.h"

namespace {
// Upper-case hexadecimal, zero-padded to two (hex2) or four (hex4) digits: 10 gives "0A" and
// "000A".
QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }
}  // namespace

QString SmsAddressField(const QString& phone) {
  QString digits = phone.trimmed();
  QString type = QStringLiteral("81");
  if (digits.startsWith(QLatin1Char('+'))) {
    digits.remove(0, 1);
    type = QStringLiteral("91");
  }
  // Checked after the plus is removed, so "+8..." also gets type "81".
  if (digits.startsWith(QLatin1Char('8'))) type = QStringLiteral("81");
  if (digits.isEmpty() || digits.size() > 20) return {};
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
  const int count = digits.size();
  // count keeps the number of real digits, and the padding "F" only completes the last pair.
  // Example: "+123" gives "123F", pairs swapped to "21F3", result "039121F3".
  if (count % 2) digits += QLatin1Char('F');
  QString swapped;
  for (int i = 0; i + 1 < digits.size(); i += 2) swapped += QString(digits[i + 1]) + digits[i];
  return hex2(count) + type + swapped;
}

QString SmsUcs2Hex(const QString& text) {
  // Cut before encoding, so at most 70 cp1251 bytes reach the loop, each becoming one four-digit
  // group.
  const QByteArray bytes = cp1251::encode(text.left(kSmsUcs2Chars));
  QString out;
  for (char ch : bytes) {
    const int b = static_cast<unsigned char>(ch);
    int code = 0x20;
    if (b >= 0x20 && b <= 0x7D) code = b;
    else if (b >= 0xC0) code = 0x0410 + (b - 0xC0);
    else if (b == 0xA8) code = 0x0415;
    else if (b == 0xB8) code = 0x0435;
    else if (b == 0xB9) code = 0x004E;
    out += hex4(code);
  }
  return out;
}

bool MakeSMS(const QString& phone, const QString& text, QString* pdu, TLogger& log) {
  const QString address = SmsAddressField(phone);
  if (address.isEmpty()) {
    WriteRoutineError(log, QStringLiteral("MakeSMS"),
                      QStringLiteral("Неверный номер телефона: \"") + phone + QLatin1Char('"'));
    return false;
  }
  const QString ud = SmsUcs2Hex(text);
  // Each character is four hex digits, which is two octets: "AB" gives eight digits and UDL 4.
  const int udl = ud.size() / 2;
  const QString result = QStringLiteral("001100") + address + QStringLiteral("0008AA") + hex2(udl) + ud;
  log.WriteLine(QStringLiteral("PDU src: ") + text);
  log.WriteLine(QStringLiteral("final PDU: ") + result + QStringLiteral(" (UDL=") + QString::number(udl) +
                QLatin1Char(')'));
  if (pdu) *pdu = result;
  return true;
}

// Two hex digits per octet, less the leading service-centre octet: a 60-digit PDU gives 29.
int SmsTpduLength(const QString& pdu) { return pdu.size() / 2 - 1; }

QString ApplySmsTextOptions(const QString& source, const TSmsTextOptions& options, const QString& objectName,
                            int zone, const QString& personName, const QDateTime& alarmTime) {
  QString text = source;
  if (options.objectName) {
    const int hash = text.indexOf(QLatin1Char('#'));
    // Everything up to and including the first "#" is replaced: "12#Alarm#05" becomes "<name>.
    // Alarm#05".
    if (hash >= 0) text = objectName + QStringLiteral(". ") + text.mid(hash + 1);
  }
  if (options.userName && zone >= 0 && !personName.trimmed().isEmpty()) {
    // A trailing "#" is dropped first so the cut falls before the key, not at the very end:
    // "<name>. Alarm#05#" becomes "<name>. Alarm. <person>".
    if (text.endsWith(QLatin1Char('#'))) text.chop(1);
    const int last = text.lastIndexOf(QLatin1Char('#'));
    if (last >= 0) text.truncate(last);
    text += QStringLiteral(". ") + personName;
  }
  if (options.timestamp && alarmTime.isValid()) {
    const QDate d = alarmTime.date();
    const QTime t = alarmTime.time();
    text = QString::asprintf("%.2d.%.2d %.2d:%.2d ", d.day(), d.month(), t.hour(), t.minute()) + text;
  }
  return text;
}
