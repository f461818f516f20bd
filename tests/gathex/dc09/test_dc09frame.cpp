/*
 * Checks DC-09 framing. ParseDc09Frame skips to the LF, reads a four-hex-digit CRC and a
 * four-hex-digit length that must begin with 0, and checks both against the body. It then splits
 * the header from the payload that follows '['. The header holds a quoted token, with '*' marking
 * encryption, a four-digit sequence, an optional R receiver, an L line and the account.
 * WrapDc09Frame adds the CRC and length around a body, and Dc09HeaderText writes a header back
 * out. Dc09NakFrame, Dc09AckFrame and Dc09DuhFrame build the answers, and each failure comes back
 * as a TDc09FrameError with a text.
 */
#include <gtest/gtest.h>

#include "gathex/dc09/dc09build.h"
#include "gathex/dc09/dc09crc.h"
#include "gathex/dc09/dc09frame.h"
#include "gathex/dc09/dc09limits.h"

namespace {

// A frame with a right CRC and length around any body.
QByteArray frameOf(const QByteArray& body) { return WrapDc09Frame(body); }

}  // namespace

// Frames written out in full, CRC and length included (bodies after the standard's examples).
TEST(Dc09Frame, WrittenFramesRead) {
  struct Case {
    QByteArray frame;
    TDc09Token token;
    bool encrypted;
    int sequence;
    bool hasReceiver;
    int receiver;
    int line;
    QByteArray account;
    QByteArray payload;
  };
  const Case kCases[] = {
      {"\n73C0003B\"ADM-CID\"0009L0#1234[#1234|1131 01 015]_15:22:01,12-03-2024\r", TDc09Token::AdmCid, false, 9,
       false, 0, 0, "1234", "#1234|1131 01 015]_15:22:01,12-03-2024"},
      {"\nBA490051\"SIA-DCS\"0002R1L232#78919[#78919|NFA129][S123Main St., 55123]_11:10:00,10-12-2019\r",
       TDc09Token::SiaDcs, false, 2, true, 1, 0x232, "78919", "#78919|NFA129][S123Main St., 55123]_11:10:00,10-12-2019"},
      {"\n0C680029\"NULL\"0000R0L0#1234[]_20:00:00,01-01-2024\r", TDc09Token::Null, false, 0, true, 0, 0, "1234",
       "]_20:00:00,01-01-2024"},
      // Without LF and CR, as a line reader hands it over; lower-case CRC digits.
      {"0c680029\"NULL\"0000R0L0#1234[]_20:00:00,01-01-2024", TDc09Token::Null, false, 0, true, 0, 0, "1234",
       "]_20:00:00,01-01-2024"},
      // Noise before the LF is skipped.
      {"garbage\r\n73C0003B\"ADM-CID\"0009L0#1234[#1234|1131 01 015]_15:22:01,12-03-2024\r", TDc09Token::AdmCid,
       false, 9, false, 0, 0, "1234", "#1234|1131 01 015]_15:22:01,12-03-2024"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frame.toStdString());
    const TDc09FrameResult r = ParseDc09Frame(c.frame);
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    const TDc09Header& h = r.frame.header;
    EXPECT_EQ(h.token, c.token);
    EXPECT_EQ(h.encrypted, c.encrypted);
    EXPECT_EQ(h.sequence, c.sequence);
    EXPECT_EQ(h.hasReceiver, c.hasReceiver);
    EXPECT_EQ(h.receiver, c.receiver);
    EXPECT_EQ(h.line, c.line);
    EXPECT_EQ(h.account, c.account);
    EXPECT_EQ(r.frame.payload, c.payload);
  }
}

TEST(Dc09Frame, HeaderForms) {
  struct Case {
    QByteArray body;
    TDc09Token token;
    bool encrypted;
    QByteArray tokenText;
    QByteArray account;
  };
  // A '*' before the token marks encryption and is kept out of tokenText. An account may hold hex
  // letters and reads upper-case. An unknown token still parses, as Unknown. The NAK body has A0
  // where the others have a '#' account, and its account reads as "0".
  const Case kCases[] = {
      {"\"*SIA-DCS\"0001L0#ABCDEF[00FF", TDc09Token::SiaDcs, true, "SIA-DCS", "ABCDEF"},
      {"\"*ADM-CID\"9999R123456L654321#0123456789ABCDEF[", TDc09Token::AdmCid, true, "ADM-CID", "0123456789ABCDEF"},
      {"\"*NULL\"0001L1#abc[", TDc09Token::Null, true, "NULL", "ABC"},
      {"\"FOO-BAR\"0001L0#1234[]", TDc09Token::Unknown, false, "FOO-BAR", "1234"},
      {"\"NAK\"0000R0L0A0[]_10:00:00,01-02-2024", TDc09Token::Nak, false, "NAK", "0"},
      {"\"ACK\"0005L0#1234[]", TDc09Token::Ack, false, "ACK", "1234"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body.toStdString());
    const TDc09FrameResult r = ParseDc09Frame(frameOf(c.body));
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_EQ(r.frame.header.token, c.token);
    EXPECT_EQ(r.frame.header.encrypted, c.encrypted);
    EXPECT_EQ(r.frame.header.tokenText, c.tokenText);
    EXPECT_EQ(r.frame.header.account, c.account);
    // Written again, the header is what came (account digits upper-case).
    EXPECT_TRUE(c.body.toUpper().startsWith(Dc09HeaderText(r.frame.header).toUpper()));
  }
}

TEST(Dc09Frame, BrokenFramesSayWhy) {
  const QByteArray good = "\"ADM-CID\"0009L0#1234[#1234|1131 01 015]";
  QByteArray badCrc = frameOf(good);
  // Byte 1 is the first CRC digit after the LF; swapping it between '0' and '1' keeps it hex but
  // makes it disagree with the body.
  badCrc[1] = badCrc[1] == '0' ? '1' : '0';
  QByteArray badLength = frameOf(good);
  // One byte inserted before the final CR makes the body longer than its length field says.
  badLength.insert(badLength.size() - 1, "x");
  struct Case {
    const char* name;
    QByteArray frame;
    TDc09FrameError error;
  };
  // Unreadable CRC or length fields count as Truncated. A length that reads but disagrees counts
  // as BadLength, even when the CRC is wrong too, as with the cut and lengthened frames. Only
  // frames with a right CRC and length reach the header checks. Accounts must have 3 to 16
  // characters.
  const Case kCases[] = {
      {"empty", "", TDc09FrameError::Truncated},
      {"only LF CR", "\n\r", TDc09FrameError::Truncated},
      {"cut in the CRC", "\n73C", TDc09FrameError::Truncated},
      {"CRC not hex", "\nZZZZ003B\"ADM-CID\"0009L0#1234[]\r", TDc09FrameError::Truncated},
      {"length without leading 0", "\n73C0103B\"ADM-CID\"0009L0#1234[]\r", TDc09FrameError::Truncated},
      {"bad CRC", badCrc, TDc09FrameError::BadCrc},
      {"bad length", badLength, TDc09FrameError::BadLength},
      {"cut short", frameOf(good).left(30), TDc09FrameError::BadLength},
      {"huge length field", "\n00000FFF\"ADM-CID\"0009L0#1234[]\r", TDc09FrameError::BadLength},
      {"too long", "\n" + QByteArray(kDc09MaxFrameBytes + 10, 'A') + "\r", TDc09FrameError::TooLong},
      {"no quote", frameOf("ADM-CID0009L0#1234[]"), TDc09FrameError::BadHeader},
      {"token never closed", frameOf("\"ADM-CID0009L0#1234[]"), TDc09FrameError::BadHeader},
      {"sequence too short", frameOf("\"ADM-CID\"009L0#1234[]"), TDc09FrameError::BadHeader},
      {"sequence not digits", frameOf("\"ADM-CID\"00A9L0#1234[]"), TDc09FrameError::BadHeader},
      {"no account", frameOf("\"ADM-CID\"0009L0[]"), TDc09FrameError::BadHeader},
      {"account too short", frameOf("\"ADM-CID\"0009L0#12[]"), TDc09FrameError::BadHeader},
      {"account too long", frameOf("\"ADM-CID\"0009L0#12345678901234567[]"), TDc09FrameError::BadHeader},
      {"line prefix too long", frameOf("\"ADM-CID\"0009L1234567#1234[]"), TDc09FrameError::BadHeader},
      {"receiver without digits", frameOf("\"ADM-CID\"0009RL0#1234[]"), TDc09FrameError::BadHeader},
      {"no data field", frameOf("\"ADM-CID\"0009L0#1234"), TDc09FrameError::BadHeader},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TDc09FrameResult r = ParseDc09Frame(c.frame);
    EXPECT_EQ(r.error, c.error) << r.text.toStdString();
    EXPECT_FALSE(r.text.isEmpty());
  }
}

TEST(Dc09Frame, AnswersHaveTheirFixedForms) {
  // A NAK always has sequence 0000, R0, L0 and A0, and carries the receiver's UTC time; here t is
  // 12 March, written 03-12-2024.
  const QDateTime t(QDate(2024, 3, 12), QTime(15, 22, 1), Qt::UTC);
  EXPECT_EQ(Dc09NakFrame(t), frameOf("\"NAK\"0000R0L0A0[]_15:22:01,03-12-2024"));
  TDc09Header h;
  h.tokenText = "ADM-CID";
  h.token = TDc09Token::AdmCid;
  h.sequence = 17;
  h.hasReceiver = true;
  h.receiver = 0x1A;
  h.line = 3;
  h.account = "1234";
  // In clear, ACK and DUH copy the sequence, receiver, line and account from the message and have
  // an empty payload; receiver 0x1A is written as R1A.
  EXPECT_EQ(Dc09AckFrame(h, TDc09Key(), t), frameOf("\"ACK\"0017R1AL3#1234[]"));
  EXPECT_EQ(Dc09DuhFrame(h), frameOf("\"DUH\"0017R1AL3#1234[]"));
  // An encrypted message gets an encrypted ACK that holds the receiver's time.
  h.encrypted = true;
  const TDc09Key key = TDc09Key::fromHex("000102030405060708090a0b0c0d0e0f");
  // With h.encrypted set, the ACK is sealed with the key, so its payload is hex of whole blocks.
  const QByteArray ack = Dc09AckFrame(h, key, t);
  const TDc09FrameResult r = ParseDc09Frame(ack);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.frame.header.encrypted);
  EXPECT_EQ(r.frame.header.tokenText, "ACK");
  EXPECT_EQ(r.frame.header.sequence, 17);
  EXPECT_EQ(r.frame.payload.size() % 32, 0);
  // A DUH is never encrypted, even for an encrypted message.
  EXPECT_FALSE(ParseDc09Frame(Dc09DuhFrame(h)).frame.header.encrypted);
}
