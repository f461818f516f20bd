// The outgoing SMS in PDU form and the text options of the SMS station.
#include <gtest/gtest.h>

#include "gathex/serial/smspdu.h"
#include "tests/gathex/serial/serialtesting.h"

namespace {

// Each phone is trimmed and turned into the destination address field; input that is empty, only a
// plus, or holds spaces, brackets or letters among its digits gives an empty field.
TEST(SmsPdu, DestinationField) {
  struct Case {
    const char* phone;
    const char* field;
  };
  // Digits go in swapped pairs, with F padding an odd count: " 12345 " is trimmed to five digits,
  // giving 05, 81, 21 43 F5. A plus before an 8 still gets 81, like the plain national number.
  const Case kCases[] = {
      // eleven digits d1..d11 after a plus: 0B, 91, d2 d1 d4 d3 d6 d5 d8 d7 d10 d9 F d11
      {"+79161234567", "0B919761214365F7"},
      {"89161234567", "0B819861214365F7"},
      {"+89161234567", "0B819861214365F7"},  // a number starting with 8 is always national
      {"1234", "04812143"},
      {" 12345 ", "05812143F5"},
      {"", ""},
      {"+", ""},
      {"+7 916 123", ""},
      {"8(916)1234567", ""},
      {"abc", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.phone);
    EXPECT_EQ(SmsAddressField(QString::fromUtf8(c.phone)), QString::fromUtf8(c.field));
  }
}

// Each character goes through a table and comes out as four uppercase hex digits: "№" becomes
// 004E, and "Ё" and "ё" become 0415 and 0435. An empty text gives an empty string.
TEST(SmsPdu, TextInUcs2) {
  struct Case {
    QString text;
    QString hex;
  };
  const Case kCases[] = {
      {QStringLiteral("№1"), QStringLiteral("004E0031")},
      {QStringLiteral("Аяz"), QStringLiteral("0410044F007A")},
      {QStringLiteral("Ёё"), QStringLiteral("04150435")},
      {QStringLiteral("~\t€"), QStringLiteral("002000200020")},  // outside the table: spaces
      {QStringLiteral(" }"), QStringLiteral("0020007D")},
      {QString(), QString()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(SmsUcs2Hex(c.text), c.hex);
  }
}

TEST(SmsPdu, WholeMessage) {
  struct Case {
    const char* phone;
    QString text;
    bool ok;
    QString pdu;       // whole PDU, or its start when `prefixOnly`
    bool prefixOnly;
    int tpduLength;
  };
  const QString text75(75, QLatin1Char('x'));
  // The TPDU length leaves out the leading 00 octet. The first PDU has 38 hex characters, which is
  // 19 octets, so 18. The cut one has 14 header octets plus 70 × 2 = 140 data octets (8C), so 154.
  const Case kCases[] = {
      {"+79161234567", QStringLiteral("№1"), true, QStringLiteral("0011000B919761214365F70008AA04004E0031"), false,
       18},
      // 75 characters go out as the first 70, length field 8C
      {"+79161234567", text75, true, QStringLiteral("0011000B919761214365F70008AA8C0078"), true, 154},
      {"", QStringLiteral("x"), false, QString(), false, 0},
      {"+7-916", QStringLiteral("x"), false, QString(), false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.phone);
    TCaptureLog log;
    QString pdu;
    // A failing MakeSMS must return false and log its error prefix, and its PDU is then not
    // checked.
    EXPECT_EQ(MakeSMS(QString::fromUtf8(c.phone), c.text, &pdu, log), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(log.contains(QStringLiteral("!!! Ошибка (MakeSMS): ")));
      continue;
    }
    if (c.prefixOnly) EXPECT_TRUE(pdu.startsWith(c.pdu)) << pdu.toStdString();
    else EXPECT_EQ(pdu, c.pdu);
    EXPECT_EQ(SmsTpduLength(pdu), c.tpduLength);
    EXPECT_TRUE(log.contains(QStringLiteral("final PDU: ") + pdu + QStringLiteral(" (UDL=")));
  }
  QString pdu;
  TCaptureLog log;
  ASSERT_TRUE(MakeSMS(QStringLiteral("1"), text75, &pdu, log));
  // Counts the hex characters after the length field, which must be 70 characters of four hex
  // digits, so 280.
  EXPECT_EQ(pdu.size() - pdu.indexOf(QStringLiteral("AA8C")) - 4, 70 * 4);
}

TEST(SmsPdu, TextOptions) {
  struct Case {
    const char* name;
    TSmsTextOptions options;
    QString objectName;
    int zone;
    QString person;
    QString result;
  };
  const QString text = QStringLiteral("0042 # Тревога # 15 ");
  // The option fields go in the order object name, person, time. The time prefix is day.month
  // hour:minute with seconds dropped. The object name replaces everything up to the first '#' with
  // "name.". The person replaces everything from the last '#' with ". name". An empty person or a
  // zone of -1 leaves the text as it was.
  const Case kCases[] = {
      {"none", {}, QStringLiteral("Склад"), 15, QStringLiteral("Иванов"), text},
      {"time only", {false, false, true}, QString(), 15, QString(), QStringLiteral("05.03 07:09 ") + text},
      {"object name", {true, false, false}, QStringLiteral("Склад"), 15, QString(),
       QStringLiteral("Склад.  Тревога # 15 ")},
      {"person", {false, true, false}, QString(), 15, QStringLiteral("Иванов"),
       QStringLiteral("0042 # Тревога . Иванов")},
      {"person unknown", {false, true, false}, QString(), 15, QString(), text},
      {"no key", {false, true, false}, QString(), -1, QStringLiteral("Иванов"), text},
      {"all", {true, true, true}, QStringLiteral("Склад"), 15, QStringLiteral("Иванов"),
       QStringLiteral("05.03 07:09 Склад.  Тревога . Иванов")},
  };
  const QDateTime alarm(QDate(2024, 3, 5), QTime(7, 9, 41));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApplySmsTextOptions(text, c.options, c.objectName, c.zone, c.person, alarm), c.result);
  }
  // A text ending in "#" loses it before the cut.
  EXPECT_EQ(ApplySmsTextOptions(QStringLiteral("A # B # C#"), {false, true, false}, {}, 1, QStringLiteral("P"), {}),
            QStringLiteral("A # B . P"));
}

}  // namespace
