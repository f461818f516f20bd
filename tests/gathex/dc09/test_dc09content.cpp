/*
 * Checks the content that a DC-09 message carries after its '['. ParseDc09Content reads whatever
 * comes before '|', then the data up to ']', then extended blocks in '[...]', then an optional
 * '_HH:MM:SS,MM-DD-YYYY' timestamp. Dc09TimestampText and ParseDc09Time write and read that
 * timestamp in UTC. Dc09SealedContent builds content, and Dc09Seal and Dc09Open turn it into hex
 * of whole encrypted blocks and back. Opening with a different key still decrypts, but it gives
 * bytes that the parser refuses.
 */
#include <gtest/gtest.h>

#include "gathex/dc09/dc09cipher.h"
#include "gathex/dc09/dc09content.h"

TEST(Dc09Content, ClearContentReads) {
  struct Case {
    QByteArray text;
    QByteArray data;
    QList<QByteArray> extended;
    bool timestamp;
  };
  // Dates in the timestamps are month-day-year: 12-03-2024 is 3 December. A lone ']' is empty
  // data, and the '|' prefix is optional.
  const Case kCases[] = {
      {"#1234|1131 01 015]", "1131 01 015", {}, false},
      {"#1234|1131 01 015]_15:22:01,12-03-2024", "1131 01 015", {}, true},
      {"]", "", {}, false},
      {"]_20:00:00,01-01-2024", "", {}, true},
      {"Xy9|Nri1/BA01][X030E12.34][Y059N45.67][H10:00:00,01-02-2024]_10:00:01,01-02-2024",
       "Nri1/BA01", {"X030E12.34", "Y059N45.67", "H10:00:00,01-02-2024"}, true},
      {"Nri1/BA01]", "Nri1/BA01", {}, false},  // no account and no pad
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.toStdString());
    TDc09Content content;
    QString error;
    ASSERT_TRUE(ParseDc09Content(c.text, &content, &error)) << error.toStdString();
    EXPECT_EQ(content.data, c.data);
    EXPECT_EQ(content.extended, c.extended);
    EXPECT_EQ(content.timestamp.has_value(), c.timestamp);
  }
}

TEST(Dc09Content, MalformedContentIsRefused) {
  const QByteArray kCases[] = {
      "#1234|1131 01 015",                       // never closed
      "#1234|1131 01 015]x",                     // text after the data
      "#1234|1131 01 015]_15:22:01",             // timestamp cut
      "#1234|1131 01 015]_25:22:01,12-03-2024",  // no such hour
      "#1234|1131 01 015]_15:22:01,13-03-2024",  // no such month
      "#1234|1131 01 015][x]",                   // extended block without its letter
      "#1234|1131 01 015][]",
      "#1234|1131 01 015][X12",                  // extended block never closed
      "#1234|11[31]",
      QByteArray("#1234|\x01\x02]", 9),          // control bytes
      QByteArray("\xfa\x10\x99|x]"),             // what a wrong key gives
  };
  for (const QByteArray& text : kCases) {
    SCOPED_TRACE(text.toStdString());
    TDc09Content content;
    QString error;
    EXPECT_FALSE(ParseDc09Content(text, &content, &error));
    EXPECT_FALSE(error.isEmpty());
  }
  // A single extended block reads (the sealed cases below use [X1]), so refusing seventeen of them
  // shows a cap on their number.
  QByteArray many = "]";
  for (int i = 0; i < 17; ++i) many += "[X1]";
  TDc09Content content;
  EXPECT_FALSE(ParseDc09Content(many, &content));
}

TEST(Dc09Content, TimestampsAreUtcBothWays) {
  const QDateTime t(QDate(2024, 12, 3), QTime(15, 22, 1), Qt::UTC);
  EXPECT_EQ(Dc09TimestampText(t), "_15:22:01,12-03-2024");
  // Local time is turned to UTC before it is written, so one instant gives the same text whatever
  // its time zone.
  EXPECT_EQ(Dc09TimestampText(t.toLocalTime()), "_15:22:01,12-03-2024");
  const std::optional<QDateTime> back = ParseDc09Time("15:22:01,12-03-2024");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);
  // 02-30 would be 30 February, so the month-day fields are checked against the calendar and not
  // only for their range.
  EXPECT_FALSE(ParseDc09Time("15:22:01,02-30-2024"));
  // The separators are fixed, and every time field needs two digits: dashes in the time or a
  // one-digit hour are refused.
  EXPECT_FALSE(ParseDc09Time("15-22-01,12-03-2024"));
  EXPECT_FALSE(ParseDc09Time("1:22:01,12-03-2024"));
}

TEST(Dc09Content, SealedContentOpensWithItsKeyOnly) {
  const QString keys[] = {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f1011121314151617",
                          "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"};
  const QDateTime t(QDate(2024, 12, 3), QTime(15, 22, 1), Qt::UTC);
  for (const QString& hex : keys) {
    SCOPED_TRACE(hex.toStdString());
    const TDc09Key key = TDc09Key::fromHex(hex);
    // Lengths around the block size: the pad fills up to whole blocks, at least one character.
    for (const QByteArray& data : {QByteArray(), QByteArray("1131 01 015"), QByteArray(14, 'a'), QByteArray(15, 'a'),
                                   QByteArray(16, 'a'), QByteArray(40, 'b')}) {
      // Each data length is sealed with one extended block and the timestamp t.
      const QByteArray sealed = Dc09SealedContent(data, {"X1"}, t);
      QByteArray hexOut, clear;
      ASSERT_TRUE(Dc09Seal(key, sealed, &hexOut));
      // The hex output is a whole number of 16-byte blocks, at 32 hex digits per block.
      EXPECT_EQ(hexOut.size() % 32, 0);
      ASSERT_TRUE(Dc09Open(key, hexOut, &clear));
      // The opened text holds a random pad before the sealed content, so it ends with that content
      // and is strictly longer.
      EXPECT_TRUE(clear.endsWith(sealed));
      EXPECT_GT(clear.size(), sealed.size());
      TDc09Content content;
      ASSERT_TRUE(ParseDc09Content(clear, &content));
      EXPECT_EQ(content.data, data);
      EXPECT_EQ(content.timestamp, t);
      // A key of the same length made of '5' digits opens the hex without error; only the parse of
      // the result fails.
      const TDc09Key other = TDc09Key::fromHex(QString(hex.size(), '5'));
      QByteArray wrong;
      ASSERT_TRUE(Dc09Open(other, hexOut, &wrong));
      EXPECT_FALSE(ParseDc09Content(wrong, &content));
    }
  }
  // Two seals of the same text differ (the pad is random), so the cipher text never repeats.
  const TDc09Key key = TDc09Key::fromHex(keys[0]);
  QByteArray a, b;
  ASSERT_TRUE(Dc09Seal(key, "|x]", &a));
  ASSERT_TRUE(Dc09Seal(key, "|x]", &b));
  EXPECT_NE(a, b);
  QByteArray clear;
  // Dc09Open refuses a hex length that is not a whole number of blocks, and refuses characters
  // that are not hex.
  EXPECT_FALSE(Dc09Open(key, "ABC", &clear));
  EXPECT_FALSE(Dc09Open(key, QByteArray(32, 'G'), &clear));
}
