/*
 * Checks the pure text helpers against fixed cases, with no database: the Contact ID checksum,
 * building and parsing a Contact ID text, account-to-object conversion, zone replacement,
 * conversion between Contact ID and receiver line formats, terminal version checks and the SMS
 * text layout. Each table-driven case pairs an input with its expected output and uses
 * SCOPED_TRACE to name the input when a check fails.
 */
#include <gtest/gtest.h>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/intakesms.h"
#include "gathex/intake/surgardtext.h"

namespace {

TEST(ContactIdText, ChecksumCharacter) {
  struct Case {
    const char* body;
    char expected;
  };
  // The expected characters follow the digit sum, with 0 counted as 10: for a sum of 61, 61 mod 15
  // is 1 and 15 minus 1 is 14, which gives 'E'. A value of 10 prints as '0' and 15 as 'F'.
  const Case kCases[] = {
      {"123418113001015", 'E'},  // sum 61: c = 14
      {"111111111111111", 'F'},  // sum a multiple of 15
      {"11111", '0'},            // c = 10
      {"999918390001001", 'B'},  // c = 11
      {"000018130201001", '8'},  // each 0 counts as 10
      {"00A118160100000", 'C'},  // hexadecimal account digits count by their value
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ContactIdChecksum(QString::fromLatin1(c.body)), QLatin1Char(c.expected));
  }
}

TEST(ContactIdText, BuildAndParseBothWays) {
  struct Case {
    int account, code, qualifier, partition, zone;
    const char* text;
  };
  const Case kCases[] = {
      {1234, 130, 1, 1, 15, "123418113001015E"},
      {10161, 307, 1, 0, 0, "00A1181307000000"},  // hexadecimal account above 10000
      {42, 920, 3, 2, 0, "0042183920020000"},
      {75535, 657, 1, 0, 0, "FFFF181657000000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const QString built = BuildContactIdText(c.account, c.code, c.qualifier, c.partition, c.zone);
    // The first 15 characters are compared with the table, and the checksum character is checked
    // separately against ContactIdChecksum.
    EXPECT_EQ(built.left(15), QString::fromLatin1(c.text).left(15));
    EXPECT_EQ(built.size(), 16);
    EXPECT_EQ(built.at(15), ContactIdChecksum(built.left(15)));
    const TContactIdFields f = ParseContactId(built);
    EXPECT_EQ(f.objectId, c.account);
    // The parsed message id joins code and qualifier: 130 with 1 gives 1301.
    EXPECT_EQ(f.messageId, c.code * 10 + c.qualifier);
    EXPECT_EQ(f.partition, c.partition);
    EXPECT_EQ(f.zoneKey, c.zone);
  }
  EXPECT_EQ(BuildContactIdText(1234, 130, 1, 1, 15), QStringLiteral("123418113001015E"));
}

TEST(ContactIdText, MalformedFieldsFallBack) {
  struct Case {
    const char* text;
    int message, object, partition, zoneKey, zoneColumn;
  };
  // Unreadable fields fall back on their own: object -1, message -1, partition 0, zoneKey -1 and
  // zoneColumn 0. Readable neighbouring fields keep their values.
  const Case kCases[] = {
      {"123418113001015E", 1301, 1234, 1, 15, 15},
      {"00A118113001015E", 1301, 10161, 1, 15, 15},
      {"12X418113001015E", 1301, -1, 1, 15, 15},     // account neither decimal nor hex
      {"12341811X0AB0Z5E", -1, 1234, 0, -1, 0},      // event, partition, zone unreadable
      {"1234181", -1, 1234, 0, -1, 0},               // truncated
      {"", -1, -1, 0, -1, 0},
      {"1234 8-13001015E", -1, 1234, 1, 15, 15},     // qualifier not a digit
      {"123418100101015", 11, 1234, 1, 15, 15},      // event 001 qualifier 1, no checksum
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const TContactIdFields f = ParseContactId(QString::fromLatin1(c.text));
    EXPECT_EQ(f.messageId, c.message);
    EXPECT_EQ(f.objectId, c.object);
    EXPECT_EQ(f.partition, c.partition);
    EXPECT_EQ(f.zoneKey, c.zoneKey);
    EXPECT_EQ(f.zoneColumn, c.zoneColumn);
  }
}

TEST(ContactIdText, ObjectIdOfAnAccountText) {
  struct Case {
    const char* account;
    int id;
  };
  // Decimal text converts as is. Hexadecimal text in either case gets 10000 added (0xFFFF is
  // 65535, giving 75535). Empty, padded or mixed text gives -1.
  const Case kCases[] = {
      {"1234", 1234},
      {"00A1", 10161},
      {"00a1", 10161},
      {"FFFF", 75535},
      {"", -1},
      {"12G4", -1},
      {" 123", -1},
      {"2147473647", 2147473647},                 // the largest that still takes 10000 on top
      {"2147473648", -1},                         // would overflow
      {"99999999999999999999999999999999", -1},  // oversized
      {"7FFFD8EF", 2147483647},                   // hexadecimal: 10000 on top reaches the limit
      {"7FFFD8F0", -1},
      {"FFFFFFFFFFFFFFFFFFFF", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(ContactIdObjectId(QString::fromLatin1(c.account)), c.id);
  }
}

TEST(ContactIdText, ReplaceZoneKeepsTheHead) {
  // Only the three zone characters change, and the checksum is recomputed for the new head.
  const QString text = ReplaceContactIdZone(QStringLiteral("123418113001015E"), 7);
  EXPECT_EQ(text, QStringLiteral("123418113001007") + ContactIdChecksum(QStringLiteral("123418113001007")));
}

TEST(SurgardText, ContactIdAndLineBothWays) {
  struct Case {
    const char* contactId;
    const char* line;
  };
  // The line form is "5011 18", the account, E or R for qualifier 1 or 3, then the event,
  // partition and zone.
  const Case kCases[] = {
      {"005018140002001", "5011 180050E40002001"},
      {"005018340002001", "5011 180050R40002001"},
      {"00A1181307000000", "5011 1800A1E30700000"},  // 16 characters: the checksum is ignored
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.contactId);
    EXPECT_EQ(ContactIdToSurgardLine(QString::fromLatin1(c.contactId)), QString::fromLatin1(c.line));
    EXPECT_EQ(SurgardLineToContactId(QString::fromLatin1(c.line)),
              QString::fromLatin1(c.contactId).left(15));
  }
  // A receiver's own line: receiver 04, line 1, and a time stamp that stays in the raw line only.
  EXPECT_EQ(SurgardLineToContactId(QStringLiteral("5041 180050E40002001")), QStringLiteral("005018140002001"));
  EXPECT_EQ(SurgardLineToContactId(QStringLiteral("5041 180050R4000200110:12:00-25/06")),
            QStringLiteral("005018340002001"));
  // Too short either way gives nothing.
  EXPECT_TRUE(ContactIdToSurgardLine(QStringLiteral("0050181400020")).isEmpty());
  EXPECT_TRUE(SurgardLineToContactId(QStringLiteral("5041 180050E400")).isEmpty());
  // An 'A' in the fourth account position becomes '0'. The rest of the line stays as it is.
  EXPECT_EQ(SurgardZerosFromA(QStringLiteral("5011 18123AE13001003")), QStringLiteral("5011 181230E13001003"));
}

TEST(SurgardText, FourTwoLines) {
  // Positions: 1 "1", 2-4 receiver and line, 5-10 spaces, 11-14 account, 15 space, 16 type,
  // 17-18 spaces, 19-20 code.
  auto line = [](const char* account, char type, const char* code) {
    return QStringLiteral("1011      ") + QLatin1String(account) + QLatin1Char(' ') +
           QLatin1Char(type) + QStringLiteral("  ") + QLatin1String(code);
  };
  struct Row {
    const char* account;
    char type;
    const char* code;
    const char* text;
  };
  const Row kRows[] = {
      {"0000", 'T', "10", "000018091101000"},  // account 0000 rows come first
      {"0000", 'R', "06", "000018391201006"},
      {"0000", 'A', "05", "000018491201005"},
      {"0000", 'T', "40", "000018191101000"},
      {"1234", 'T', "10", "123418191001000"},  // the same code on another account: "1" row
      {"1234", 'A', "E1", "123418291101001"},
      {"1234", 'A', "EE", "123418291201014"},
      {"1234", 'A', "63", "123418991001003"},
      {"1234", 'A', "0B", "123418091001011"},  // position 20 "B": group 01, zone 011
      {"1234", 'A', "C5", "123418891001005"},
      {"00a1", 'A', "E1", "00a118291101001"},  // hexadecimal account stays lower case
      {"1234", 'A', "2X", ""},                 // no row for "2"
      {"12G4", 'A', "E1", ""},                 // account unreadable
      {"1234", 'A', "4Z", "123418391001000"},  // position 20 neither digit nor A-F
  };
  for (const Row& r : kRows) {
    const QString l = line(r.account, r.type, r.code);
    SCOPED_TRACE(l.toStdString());
    // Confirms that the builder produced the 20-character layout before its text is parsed.
    ASSERT_EQ(l.size(), 20);
    EXPECT_EQ(FourTwoLineToContactId(l), QLatin1String(r.text));
  }
}

TEST(TerminalVersion, NewerFeaturesFromTheVersionText) {
  struct Case {
    const char* version;
    bool atLeast;
  };
  // Only text of the exact "V5 NN.NNN.NNN" form can pass. Bad digits, a missing "V5 " prefix or
  // empty text give false.
  const Case kCases[] = {
      {"V5 10.000.028", true},  {"V5 10.000.027", false}, {"V5 10.001.099", false},
      {"V5 09.000.099", false}, {"V5 10.000.x28", false}, {"10.000.028", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(TerminalVersionTextAtLeast(QString::fromLatin1(c.version)), c.atLeast);
  }
}

TEST(SmsText, ObjectMessageZone) {
  // The object is padded to four digits, and the text ends with a space after the zone.
  EXPECT_EQ(SmsText(42, QStringLiteral("Пожар"), 15), QStringLiteral("0042 # Пожар # 15 "));
}

}  // namespace
