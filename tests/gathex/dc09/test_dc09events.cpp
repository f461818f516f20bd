/*
 * Checks the event decoders for the two data forms. ParseAdmCidData reads a Contact ID line as
 * qualifier, three-digit event, two-digit partition and three-digit zone, with or without spaces.
 * ParseSiaDcsData reads SIA-DCS data into a list of events, each with a two-letter code, a
 * partition and a zone, and leaves an error text when it refuses. A modifier such as ri sets the
 * partition for the codes that follow it.
 */
#include <gtest/gtest.h>

#include "gathex/dc09/dc09events.h"

TEST(Dc09Events, AdmCidData) {
  struct Case {
    QByteArray data;
    bool ok;
    int qualifier, event, partition, zone;
  };
  // Qualifiers 1, 3 and 6 are accepted and 2 is not. A zone of two or four digits, or a letter
  // anywhere, makes the line fail. Refused cases keep zero fields that are never compared.
  const Case kCases[] = {
      {"1131 01 015", true, 1, 131, 1, 15},
      {"3401 02 007", true, 3, 401, 2, 7},
      {"6602 00 000", true, 6, 602, 0, 0},
      {"113101015", true, 1, 131, 1, 15},
      {"2131 01 015", false, 0, 0, 0, 0},  // no such qualifier
      {"1131 01 01", false, 0, 0, 0, 0},
      {"1131 01 0151", false, 0, 0, 0, 0},
      {"1A31 01 015", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data.toStdString());
    const std::optional<TDc09CidEvent> e = ParseAdmCidData(c.data);
    ASSERT_EQ(e.has_value(), c.ok);
    if (!e) continue;
    EXPECT_EQ(e->qualifier, c.qualifier);
    EXPECT_EQ(e->event, c.event);
    EXPECT_EQ(e->partition, c.partition);
    EXPECT_EQ(e->zone, c.zone);
  }
}

TEST(Dc09Events, SiaDcsData) {
  struct Expected {
    QByteArray code;
    int partition;
    int zone;
  };
  struct Case {
    QByteArray data;
    QList<Expected> events;
  };
  // Without ri the partition stays 0, and a code with no digits gets zone -1. An id modifier gives
  // the zone to a code that has none. ti and text between '^' marks are skipped, and leading zeros
  // such as ri01 or BA001 read as 1.
  const Case kCases[] = {
      {"NBA01", {{"BA", 0, 1}}},
      {"Nri1/BA01", {{"BA", 1, 1}}},
      {"Nri01BA001", {{"BA", 1, 1}}},
      {"Nri2BA3/BR3", {{"BA", 2, 3}, {"BR", 2, 3}}},
      {"Nri1/BA01/ri2/FA7", {{"BA", 1, 1}, {"FA", 2, 7}}},
      {"Nid12/OP", {{"OP", 0, 12}}},
      {"Nti18:15/id99/CL", {{"CL", 0, 99}}},
      {"Nri1/RP", {{"RP", 1, -1}}},
      {"NFA129^Kitchen smoke^", {{"FA", 0, 129}}},
      {"NFA129", {{"FA", 0, 129}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data.toStdString());
    QList<TDc09SiaEvent> events;
    QString error;
    ASSERT_TRUE(ParseSiaDcsData(c.data, &events, &error)) << error.toStdString();
    ASSERT_EQ(events.size(), c.events.size());
    for (int i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].code, c.events[i].code);
      EXPECT_EQ(events[i].partition, c.events[i].partition);
      EXPECT_EQ(events[i].zone, c.events[i].zone);
    }
  }
}

TEST(Dc09Events, SiaDcsDataThatDoesNotRead) {
  // Each of these is refused: an 'N' alone or followed only by digits, an ri with no digits or
  // with a letter, a code that is not letters, an ri with no code after it, and a zone of seven
  // digits.
  const QByteArray kCases[] = {"", "N", "N12", "Nri/BA01", "NriX/BA01", "N#BA", "Nri1", "NBA1234567"};
  for (const QByteArray& data : kCases) {
    SCOPED_TRACE(data.toStdString());
    QList<TDc09SiaEvent> events;
    QString error;
    EXPECT_FALSE(ParseSiaDcsData(data, &events, &error));
    EXPECT_FALSE(error.isEmpty());
  }
  // The test expects forty BA events in one data field to be refused as a whole.
  QByteArray many = "N";
  for (int i = 0; i < 40; ++i) many += "BA1/";
  QList<TDc09SiaEvent> events;
  EXPECT_FALSE(ParseSiaDcsData(many, &events));
}
