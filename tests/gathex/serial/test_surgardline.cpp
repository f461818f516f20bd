/*
 * Checks the Sur-Gard line parser and the port-digit helpers on fixed inputs. ParseSurgardReceived
 * takes the bytes up to DC4 and reports a kind, a contact-id string, whether a caller field was
 * present, and the caller number. SurgardLineDigit turns the number after "COM" in a port name
 * into one character, and SurgardLineForPort writes that character into a received line.
 */
#include <gtest/gtest.h>

#include "gathex/serial/surgardline.h"

namespace {

TEST(SurgardLine, EveryReceivedShapeGetsItsKind) {
  using K = SurgardLineKind;
  const QByteArray dc4(1, kSurgardDC4);
  struct Case {
    const char* name;
    QByteArray data;
    K kind;
    QString contactId;
    bool callerGiven;
    QString caller;
  };
  // Lines of 20 and of 34 characters give the same contact id, with the time stamp dropped. A
  // 20-byte line of no known shape, or a comma line whose event part is too short, gives
  // kUndecodedContactId. Other lengths are WrongLength, and data without DC4 is NoLine.
  const Case kCases[] = {
      {"event", "5011 180050E40002001" + dc4, K::ContactId, "005018140002001", false, ""},
      {"restore after ACK", "\x06" "5011 180050R40002001" + dc4, K::ContactId, "005018340002001", false, ""},
      {"with time", "5041 180050R4000200110:12:00-25/06" + dc4, K::ContactId, "005018340002001", false, ""},
      {"zeros written as A", "5011 18123AE13001003" + dc4, K::ContactId, "123018113001003", false, ""},
      {"comma fields", "5011 180050E40002001,0951234567,x" + dc4, K::ContactId, "005018140002001", true,
       "0951234567"},
      {"comma fields, event truncated", "5011 18,0951234567,xxx" + dc4, K::Unknown, kUndecodedContactId,
       true, "0951234567"},
      {"4+2", "1011      1234 A  E1" + dc4, K::FourTwo, "123418291101001", false, ""},
      {"4+2 without a row", "1011      1234 A  2X" + dc4, K::FourTwoUnknown, kUndecodedContactId, false, ""},
      {"heartbeat", kSurgardHeartbeat.toLatin1() + dc4, K::Heartbeat, "", false, ""},
      {"status", "1011 NYN" + dc4, K::Status, "", false, ""},
      {"caller", "Phone-\"380441234567\"" + dc4, K::Caller, "", true, "380441234567"},
      {"short caller", "Phone-\"0123\"" + dc4, K::Caller, "", true, "0123"},
      {"hidden caller", "Phone-\"\x01---" + dc4, K::Caller, "", true, ""},
      {"truncated", "5011 180050E4" + dc4, K::WrongLength, "", false, ""},
      {"oversized", QByteArray("5011 180050E40002001").repeated(5) + dc4, K::WrongLength, "", false, ""},
      {"empty", dc4, K::WrongLength, "", false, ""},
      {"no DC4", "5011 180050E40002001", K::NoLine, "", false, ""},
      {"garbage", QByteArray("\x01\x02\xff\xfe").repeated(5) + dc4, K::Unknown, kUndecodedContactId, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TSurgardReceived r = ParseSurgardReceived(c.data);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.contactId, c.contactId);
    EXPECT_EQ(r.callerGiven, c.callerGiven);
    EXPECT_EQ(r.caller, c.caller);
  }
}

TEST(SurgardLine, LineDigitOfThePort) {
  struct Case {
    const char* source;
    char digit;
  };
  // 3 gives '3', and from 10 on letters count from 'A', so 12 is 'C' and 34 is 'Y'. 35 and a
  // number too large for an int give '0', and no number gives '1'.
  const Case kCases[] = {
      {"COM3", '3'},  {"com 12 station", 'C'}, {"Com34", 'Y'}, {"COM35", '0'},
      {"no port", '1'}, {"COM", '1'}, {"COM99999999999999999999", '0'},  // more than an int holds
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(SurgardLineDigit(QString::fromLatin1(c.source)), QLatin1Char(c.digit));
  }
  // The fourth character becomes the port's digit, and a line too short to hold it gives an empty
  // result.
  EXPECT_EQ(SurgardLineForPort("5011 180050E40002001", "COM3"), "5013 180050E40002001");
  EXPECT_TRUE(SurgardLineForPort("50", "COM3").isEmpty());
}

}  // namespace
