// Tracker lines of the Karnet receiver: state, identifier, position and the RMC sentence.
#include <gtest/gtest.h>

#include "gathex/serial/karnetline.h"

namespace {

TEST(KarnetLine, StatesGiveTheirMessages) {
  struct Case {
    int state;
    int message;
  };
  // A message of 0 means the state stores no event, as state 16 shows in the station test.
  const Case kCases[] = {{0x00, 4001}, {0x01, 4003}, {0x02, 1231}, {0x03, 4043}, {0x04, 1301},
                         {0x05, 4023}, {0x06, 0},    {0x07, 0},    {0x08, 1381}, {0x09, 4083},
                         {0x0A, 0},    {0x0E, 0},    {0x0F, 1221}, {0x16, 0},    {0xF1, 4003}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(KarnetStateMessage(c.state), c.message);
  }
}

TEST(KarnetLine, FieldsAndPositions) {
  struct Case {
    QString line;
    bool stateOk;
    int state;
    QString tracker;
    bool positionOk;
    double lat, lon;
  };
  // Leading and trailing spaces are tolerated; a bad state fails only KarnetState, while the
  // tracker and position are still read, and S or W makes a value negative.
  const Case kCases[] = {
      {"01123456N5957.12E03020.50\r\n", true, 0x01, "123456", true, 5957.12, 3020.5},
      {"  1F123456S5957.12W03020.50  ", true, 0x1F, "123456", true, -5957.12, -3020.5},
      {"16654321N0000.00E03020.50", true, 0x16, "654321", true, 0, 3020.5},
      {"01123456N5957.12E0302", true, 0x01, "123456", false, 0, 0},        // cut
      {"01123456N59x7.12E03020.50", true, 0x01, "123456", false, 0, 0},    // letter
      {"ZZ123456N5957.12E03020.50", false, 0, "123456", true, 5957.12, 3020.5},
      {"", false, 0, "", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    // The -1 is only compared when parsing succeeded.
    int state = -1;
    EXPECT_EQ(KarnetState(c.line, &state), c.stateOk);
    if (c.stateOk) EXPECT_EQ(state, c.state);
    EXPECT_EQ(KarnetTrackerId(c.line), c.tracker);
    TKarnetPosition p;
    EXPECT_EQ(KarnetPositionOf(c.line, &p, nullptr), c.positionOk);
    if (c.positionOk) {
      EXPECT_DOUBLE_EQ(p.lat, c.lat);
      EXPECT_DOUBLE_EQ(p.lon, c.lon);
    }
  }
}

TEST(KarnetLine, RmcSentence) {
  const QDateTime utc(QDate(2026, 12, 14), QTime(5, 4, 3), Qt::UTC);
  // The negative longitude comes out as its magnitude with W; time is written as HHMMSS.000 and
  // date as DDMMYY, here 050403.000 and 141226.
  const QString s = KarnetRmcSentence(utc, {5957.12, -3020.5}, 0);
  EXPECT_EQ(s.left(s.indexOf(QLatin1Char('*'))),
            QStringLiteral("$GPRMC,050403.000,A,5957.1200,N,3020.5000,W,0,0.0,141226,,,A"));
  // The checksum is the XOR of every character between $ and *, compared as two uppercase hex
  // digits.
  unsigned x = 0;
  const QString body = s.mid(1, s.indexOf(QLatin1Char('*')) - 1);
  for (QChar c : body) x ^= c.unicode();
  EXPECT_EQ(s.right(2), QString::number(x, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

}  // namespace
