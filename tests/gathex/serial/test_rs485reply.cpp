// The texts of the RS-485 bus: commands, reply addresses and payloads, the event pattern, the
// zone rule and the fixed events.
#include <gtest/gtest.h>

#include "gathex/serial/rs485.h"
#include "gathex/serial/rs485reply.h"

namespace {

// The address is the four digits right before the colon, even after leading noise. Letters or a
// sign give 0. The payload is the text between the colon and " OK". Without a colon, the address
// is 0 and the payload is empty.
TEST(RS485Reply, AddressAndPayload) {
  struct Case {
    QByteArray reply;
    int address;
    QString payload;
  };
  const Case kCases[] = {
      {"0007:NONE OK", 7, "NONE"},
      {"  0007:NONE OK\r\n", 7, "NONE"},
      {"0007:12:01:05 03/04/12 0007181130010158 OK", 7, "12:01:05 03/04/12 0007181130010158"},
      {"0008:NONE OK", 8, "NONE"},
      {"noise0012:NONE OK", 12, "NONE"},
      {"AB:NONE OK", 0, "NONE"},
      {"xxxx:NONE OK", 0, "NONE"},
      {"-001:NONE OK", 0, "NONE"},
      {"+012:NONE OK", 0, "NONE"},
      {"0007 NONE OK", 0, ""},
      {"", 0, ""},
      {"0007:OK", 7, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply.toStdString());
    EXPECT_EQ(BusReplyAddress(c.reply), c.address);
    EXPECT_EQ(BusReplyPayload(c.reply), c.payload);
  }
}

// An event is a time, a date and a code whose fifth and sixth characters are "18". The stored
// message keeps the code's first twelve characters, then a three-digit hex zone: values above 10
// become 000, so "00a" (10) stays 010 and 015 becomes 000.
TEST(RS485Reply, EventPatternAndZone) {
  struct Case {
    QString payload;
    bool event;
    QString message;  // first 15 characters of what is stored
  };
  const Case kCases[] = {
      {"12:01:05 03/04/12 0007181130010158", true, "000718113001000"},  // zone 015 > 10
      {"12:01:05 03/04/12 0007181130010108", true, "000718113001010"},
      {"12:01:05 03/04/12 000718113001000A", true, "000718113001000"},
      {"12:01:05 03/04/12 00071811300100a5 trailing", true, "000718113001010"},  // "00a" hex 10
      {"12:01:05 03/04/12 0007181130010VER", false, ""},
      {"12:01:05 03/04/12 0007171130010158", false, ""},  // not "18"
      {"12:01 03/04/12 0007181130010158", false, ""},
      {"NONE", false, ""},
      {"", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.payload.toStdString());
    EXPECT_EQ(IsBusEventPayload(c.payload), c.event);
    if (c.event) EXPECT_EQ(BusEventMessage(c.payload).left(15), c.message);
  }
}

// A command is "+", the address padded to four digits but never cut (12345 stays), the letter,
// then CR. The bus number is the trailing digits of the port name, or 0 when there are none.
TEST(RS485Reply, CommandsFixedTextsAndBusNumbers) {
  EXPECT_EQ(BusCommand('H', 7), QByteArray("+0007H\r"));
  EXPECT_EQ(BusCommand('A', 12345), QByteArray("+12345A\r"));
  EXPECT_EQ(BusLostText(7), QStringLiteral("000718130701001"));
  EXPECT_EQ(BusRestoreText(7), QStringLiteral("000718330701001"));
  EXPECT_EQ(BusRefusedText(7), QStringLiteral("000718390001001"));
  struct Case {
    const char* port;
    int bus;
  };
  const Case kCases[] = {{"COM3", 3}, {"com12", 12}, {"COM 4", 4}, {"ttyS3", 3},
                         {"/dev/ttyUSB1", 1}, {"/dev/pts/17", 17}, {"ttyS", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(TRS485::BusNumber(QString::fromLatin1(c.port)), c.bus);
  }
}

}  // namespace
