/*
 * Converts between 15-character Contact ID texts and 20-character receiver lines.
 * ContactIdToSurgardLine and SurgardLineToContactId map fields position by position, and each
 * inverts the other for texts whose characters 5-6 equal the prefix and whose qualifier is 1 or 3.
 * FourTwoLineToContactId reads a 4+2 line through three lookup tables tried in turn plus a
 * group/zone rule.
 */
#include "gathex/intake/surgardtext.h"

#include <array>

namespace {

struct FourTwoRow {
  const char* code;  // what positions 19-20 (or 19 alone) must hold
  const char* chars; // characters 7-10 of the text
};

// Tested in this order; the first match wins.
constexpr std::array<FourTwoRow, 4> kAccountZeroRows{{
    {"R  06", "3912"}, {"A  05", "4912"}, {"T  10", "0911"}, {"T  40", "1911"}}};
constexpr std::array<FourTwoRow, 12> kTwoCharRows{{{"63", "9910"}, {"E1", "2911"},
                                                   {"E2", "3911"}, {"E3", "4911"},
                                                   {"E5", "5911"}, {"E6", "6911"},
                                                   {"E7", "7911"}, {"E8", "8911"},
                                                   {"EB", "9911"}, {"EC", "0912"},
                                                   {"ED", "1912"}, {"EE", "2912"}}};
constexpr std::array<FourTwoRow, 9> kOneCharRows{{{"0", "0910"}, {"1", "1910"}, {"3", "2910"},
                                                  {"4", "3910"}, {"5", "4910"}, {"7", "5910"},
                                                  {"8", "6910"}, {"B", "7910"}, {"C", "8910"}}};

// An all-digit text is left-padded to four characters. A hex text is reparsed and printed in
// lowercase, so 00A1 becomes 00a1 and 1F becomes 001f. Anything else, such as a text holding a
// space, gives an empty account.
QString fourTwoAccount(const QString& text) {
  if (text.isEmpty()) return {};
  bool allDigits = true;
  bool allHex = true;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool digit = u >= '0' && u <= '9';
    allDigits = allDigits && digit;
    allHex = allHex && (digit || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'));
  }
  if (allDigits) return text.rightJustified(4, QLatin1Char('0'));
  if (allHex) return QString::number(text.toInt(nullptr, 16), 16).rightJustified(4, QLatin1Char('0'));
  return {};
}

QString fourTwoCode(const QString& account, const QString& line) {
  // Only the all-zero account is first matched on the five characters at index 15-19; a miss falls
  // through to the general tables.
  if (account == QLatin1String("0000")) {
    const QString tail = line.mid(15, 5);
    for (const auto& r : kAccountZeroRows)
      if (tail == QLatin1String(r.code)) return QLatin1String(r.chars);
  }
  const QString two = line.mid(18, 2);
  for (const auto& r : kTwoCharRows)
    if (two == QLatin1String(r.code)) return QLatin1String(r.chars);
  const QString one = line.mid(18, 1);
  for (const auto& r : kOneCharRows)
    if (one == QLatin1String(r.code)) return QLatin1String(r.chars);
  return {};
}

// A digit c gives 0100c, and A-F give 0101 followed by 0-5, so C gives 01012. Any other character
// gives 01000.
QString fourTwoGroupZone(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return QStringLiteral("0100") + c;
  if (u >= 'A' && u <= 'F') return QStringLiteral("0101") + QChar(char16_t('0' + (u - 'A')));
  return QStringLiteral("01000");
}

}  // namespace

QString ContactIdToSurgardLine(const QString& contactId) {
  return ContactIdToSurgardLine(contactId, TSurgardLineFields{});
}

QString ContactIdToSurgardLine(const QString& contactId, const TSurgardLineFields& f) {
  if (contactId.size() < 15) return {};
  if (f.format.size() != 1 || f.receiver.size() != 2 || f.unit.size() != 1 || f.prefix.size() != 2) return {};
  // With the default fields, 123418113001005 gives 5011 181234E13001005. Characters 5-6 of the
  // text are replaced by the prefix, and any qualifier other than 1 becomes R.
  const QString line = f.format + f.receiver + f.unit + QLatin1Char(' ') + f.prefix + contactId.mid(0, 4) +
                       (contactId.at(6) == QLatin1Char('1') ? QLatin1Char('E') : QLatin1Char('R')) +
                       contactId.mid(7, 3) + contactId.mid(10, 2) + contactId.mid(12, 3);
  return line.size() == 20 ? line : QString();
}

QString SurgardLineToContactId(const QString& line) {
  if (line.size() < 20) return {};
  // Takes the account from index 7 and the prefix from index 5, turns E into 1 and any other
  // letter into 3, then copies event, partition and zone. Characters past the twentieth are
  // ignored.
  return line.mid(7, 4) + line.mid(5, 2) +
         (line.at(11) == QLatin1Char('E') ? QLatin1Char('1') : QLatin1Char('3')) +
         line.mid(12, 8);
}

QString FourTwoLineToContactId(const QString& line) {
  if (line.size() < 20) return {};
  const QString account = fourTwoAccount(line.mid(10, 4));
  if (account.isEmpty()) return {};
  const QString code = fourTwoCode(account, line);
  if (code.isEmpty()) return {};
  // Four account characters, 18, four code characters and five group/zone characters make up the
  // 15-character text.
  return account + QStringLiteral("18") + code + fourTwoGroupZone(line.at(19));
}

QString SurgardZerosFromA(const QString& line) {
  QString out = line;
  // Starts at index 4, so the four header characters keep any A.
  for (int i = 4; i < out.size(); ++i)
    if (out.at(i) == QLatin1Char('A')) out[i] = QLatin1Char('0');
  return out;
}
