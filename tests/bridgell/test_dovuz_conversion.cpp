// Conversion of events into gateway messages: the event card, the unknown-text rule, code
// lookup through the table and the object's mask, and the default table.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

#include "shared/dovuz/acidtodovuztable.h"
#include "shared/dovuz/dovuzmessage.h"
#include "shared/dovuz/dovuzobjectlist.h"

// Names are trimmed before use, and the parenthesised name follows the number only when the
// trimmed text is non-empty: "   " leaves a plain "раздел 2", while " Окно " becomes "зона 15
// (Окно)".
TEST(DovuzConversion, EventCardNamesPartitionAndZoneOnlyWhenNamed) {
  struct Case {
    const char* partName;
    const char* zoneName;
    const char* expected;
  };
  const Case kCases[] = {
      {"Склад", "Дверь", "[1234]: (код: 1301) Тревога, раздел 2 (Склад), зона 15 (Дверь)"},
      {"", "", "[1234]: (код: 1301) Тревога, раздел 2, зона 15"},
      {"   ", " Окно ", "[1234]: (код: 1301) Тревога, раздел 2, зона 15 (Окно)"},
      {"Офис", "", "[1234]: (код: 1301) Тревога, раздел 2 (Офис), зона 15"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(DovuzEventCard(1234, 1301, QStringLiteral("Тревога"), 2, QString::fromUtf8(c.partName),
                             15, QString::fromUtf8(c.zoneName)),
              QString::fromUtf8(c.expected));
  }
}

TEST(DovuzConversion, MessageOfAnArchivedEvent) {
  TDovuzEventRow row;
  row.sgnId = 777;
  row.objectId = 12;
  row.messageId = 1101;
  row.partNum = 1;
  row.zoneNum = 3;
  row.messageText = QStringLiteral("Пожарная тревога");
  row.zoneName = QStringLiteral("Кухня");
  row.objectGuid = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
  row.realDate = QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30));

  // The second argument becomes event_type, the third becomes gateway_id, and the flag gives
  // automatic as 1 or 0, as the checks below confirm.
  const TDovuzMessage m = BuildDovuzMessage(row, 1, 4, true);
  // event_guid is uppercase hex in 8-4-4-4-12 groups, and a second build of the same row gets a
  // different one, so the GUID is new on each call and does not come from the row.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                  .match(m.event_guid)
                  .hasMatch())
      << m.event_guid.toStdString();
  EXPECT_NE(BuildDovuzMessage(row, 1, 4, true).event_guid, m.event_guid);
  EXPECT_EQ(m.event_type, 1);
  EXPECT_EQ(m.event_time, row.realDate);
  EXPECT_EQ(m.source_guid, row.objectGuid);
  EXPECT_EQ(m.config_status, 0);
  EXPECT_TRUE(m.who_guid.isEmpty());
  EXPECT_EQ(m.event_info, row.messageText);
  EXPECT_EQ(m.event_card, QStringLiteral("[12]: (код: 1101) Пожарная тревога, раздел 1, зона 3 (Кухня)"));
  EXPECT_EQ(m.gateway_id, 4);
  EXPECT_EQ(m.sgn_id, 777);
  EXPECT_EQ(m.automatic, 1);
  // id stays 0 here; a positive id comes only from DovuzQueueMessage, as the queue tests show.
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(BuildDovuzMessage(row, 1, 4, false).automatic, 0);

  // No text for the code, and no device time.
  row.messageText = QStringLiteral("  ");
  row.realDate = QDateTime();
  // Text that is only spaces counts as missing, so event_info and the card both fall back to the
  // placeholder, and the invalid device time becomes DovuzZeroTime().
  const TDovuzMessage unknown = BuildDovuzMessage(row, 1, 4, true);
  EXPECT_EQ(unknown.event_info, QStringLiteral("<код события не расшифрован>"));
  EXPECT_TRUE(unknown.event_card.contains(QStringLiteral("(код: 1101) <код события не расшифрован>,")));
  EXPECT_EQ(unknown.event_time, DovuzZeroTime());
}

// convert returns the stored type only for a code that was set with a type from 0 to 16 and is not
// a system message; every other code gives -1, whether unset, zero or negative.
TEST(DovuzConversion, CodesConvertOnlyWithinTheTable) {
  TACIDToDovuzTable table;
  table.set(1101, 1);
  table.set(3021, 0);
  table.set(9999, 16);
  table.set(1103, 17);     // out of range: not converted
  table.set(999610, 3);    // a system message: never converted
  struct Case {
    int code;
    int type;
  };
  const Case kCases[] = {{1101, 1}, {3021, 0}, {9999, 16}, {1103, -1}, {999610, -1},
                         {0, -1},   {-5, -1},  {4242, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(table.convert(c.code), c.type);
  }
  // A code later set to -1 no longer converts.
  table.set(1101, -1);
  EXPECT_EQ(table.convert(1101), -1);
}

TEST(DovuzConversion, ObjectMaskChoosesTheTypesSentAutomatically) {
  TDovuzObjectClass obj;
  obj.dovuz_gateway_id = 3;
  // Bit n of the mask selects type n: 1 | 32 | 65536 sends types 0, 5 and 16, while -1 and 17
  // report false.
  obj.dovuz_messages_mask = (1 << 0) | (1 << 5) | (1 << 16);
  for (int type = -1; type <= 17; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(obj.sends(type), type == 0 || type == 5 || type == 16);
  }
}

TEST(DovuzConversion, DefaultTableHasEachCodeOnceWithItsType) {
  const auto& pairs = DovuzDefaultCodes();
  std::set<int> codes;
  // The default pairs come as (type, code) in that order; every type must lie in 1..12, and set
  // insertion fails on a repeated code.
  for (const auto& [type, code] : pairs) {
    EXPECT_TRUE(type >= 1 && type <= 12) << code;
    EXPECT_TRUE(codes.insert(code).second) << "twice: " << code;
  }
  struct Case {
    int code;
    int type;
  };
  // One known code per type, 1 through 12; the inner scan keeps the type of the last pair with
  // that code, or -1 when there is none.
  const Case kCases[] = {{1101, 1}, {6043, 2}, {9115, 3}, {6553, 4}, {9100, 5}, {5243, 6},
                         {9112, 7}, {3843, 8}, {9111, 9}, {3393, 10}, {3831, 11}, {1453, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    int found = -1;
    for (const auto& [type, code] : pairs)
      if (code == c.code) found = type;
    EXPECT_EQ(found, c.type);
  }
}

// DovuzCodeFromText trims spaces and returns -1 for text that is not wholly a number or is
// negative; anything above 16 is clamped to 16, even a value too large for int.
TEST(DovuzConversion, CodeTypedByHandIsClamped) {
  struct Case {
    const char* text;
    int code;
  };
  const Case kCases[] = {{"5", 5}, {" 16 ", 16}, {"17", 16}, {"-1", -1}, {"-7", -1},
                         {"abc", -1}, {"", -1}, {"3x", -1}, {"99999999999", 16}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DovuzCodeFromText(QString::fromUtf8(c.text)), c.code);
  }
}
