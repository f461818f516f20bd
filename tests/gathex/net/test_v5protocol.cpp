/*
 * Exercises the Vistrel-5 protocol helpers without a network: object codes and their log folders,
 * pointer replies, version gates, line classification, single-event framing with its checksum and
 * answer, contact-id text, partition replies and the unpacking of packed messages. Inputs come
 * from the terminal simulator's builders V5SingleLine and V5PackMessage, so each test checks that
 * what the simulator writes the helpers read back.
 */
#include <gtest/gtest.h>

#include "gathex/net/packedmessage.h"
#include "gathex/net/v5protocol.h"
#include "shared/log/logger.h"
#include "tools/terminal-sim/vistrel5terminal.h"

TEST(V5Protocol, ObjectCodeIsDecimalThenHexadecimal) {
  struct Case {
    const char* reply;
    std::optional<int> id;
  };
  // Four decimal digits are read as they are; otherwise four hex digits give 10000 plus their
  // value, so 00A1 is 10000 + 161 = 10161 and FFFF is 10000 + 65535 = 75535. Only the first four
  // characters count (12345 gives 1234), a leading blank and a trailing carriage return are
  // skipped, a sign is kept, and 0x1F fails on its x.
  const Case kCases[] = {
      {"1234", 1234},     {" 0042\r", 42},    {"00A1", 10161},   {"FFFF", 75535},
      {"12345", 1234},    {"-001", -1},       {"zz12", std::nullopt},
      {"", std::nullopt}, {"0x1F", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ParseObjectCode(c.reply), c.id);
  }
  EXPECT_EQ(ObjectLogFolder(42), "0042");
  EXPECT_EQ(ObjectLogFolder(10161), "00A1_10161");
}

TEST(V5Protocol, PointerReplyFieldsStartAtTheirLetters) {
  struct Case {
    const char* reply;
    std::optional<int> read, main;
  };
  // Each field is four hex digits after its upper-case letter, and the C that ends S000C must not
  // be taken for the main pointer's letter. Lower-case letters are not matched, fewer than four
  // digits or a non-hex digit gives nothing, and one bad field leaves the other readable.
  const Case kCases[] = {
      {"\rS0000 C0003\r", 0, 3},
      {"\rS000C C0014\r", 0x000C, 0x0014},  // the read pointer ends in the digit C
      {"\rSCCCC CCCCC\r", 0xCCCC, 0xCCCC},
      {"\rSFFFD C0003\r", 0xFFFD, 0x0003},
      {"\rsc0001 c0002\r", std::nullopt, std::nullopt},
      {"\rS0001\r", 1, std::nullopt},
      {"\rS0001 C00\r", 1, std::nullopt},
      {"\rSzz01 C0002\r", std::nullopt, 2},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(V5PointerField(c.reply, 'S'), c.read);
    EXPECT_EQ(V5PointerField(c.reply, 'C'), c.main);
  }
}

TEST(V5Protocol, VersionDecidesFeaturesAndEntryDelay) {
  struct Case {
    const char* reply;
    int type, major, build;
    bool newFeatures, entryDelay, lan;
  };
  // Replies read as VST type.major.build. In these cases the new features start at build 32 for
  // type 1 and build 16 for type 9, type 11 at build 1 lacks them, and types 10 and 14 have them;
  // only types 9, 11 and 14 get the entry delay and only type 10 counts as LAN. An unreadable
  // reply gives zeros and no feature.
  const Case kCases[] = {
      {"VST 01.003.032", 1, 3, 32, true, false, false},
      {"VST 01.003.031", 1, 3, 31, false, false, false},
      {"VST 10.000.028", 10, 0, 28, true, false, true},
      {"VST 14.010.004", 14, 10, 4, true, true, false},
      {"VST 09.000.016", 9, 0, 16, true, true, false},
      {"VST 09.000.015", 9, 0, 15, false, true, false},
      {"VST 11.006.001", 11, 6, 1, false, true, false},
      {"garbage", 0, 0, 0, false, false, false},
      {"VST xx.yyy.zzz", 0, 0, 0, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    const TTerminalVersion v = ParseTerminalVersion(c.reply);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.build, c.build);
    EXPECT_EQ(HasNewFeatures(v, false), c.newFeatures);
    EXPECT_TRUE(HasNewFeatures(v, true));
    EXPECT_EQ(EntryDelayEnabled(v), c.entryDelay);
    EXPECT_EQ(IsVistrelLan(v), c.lan);
  }
}

TEST(V5Protocol, LinesAreClassifiedByTheMessageTable) {
  const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
  struct Case {
    QByteArray line;
    TV5MessageKind kind;
  };
  // A PACK: prefix, a lone A, TIME?, a gsm level text and a simulator-built single event each get
  // their own kind; B, an empty line and 52 characters of x fall to Other, so length alone does
  // not make a single event.
  const Case kCases[] = {
      {"PACK:\x01\x02", TV5MessageKind::Packed},
      {"A", TV5MessageKind::KeepAlive},
      {"TIME?", TV5MessageKind::TimeRequest},
      {"gsm level 17", TV5MessageKind::Level},
      {V5SingleLine(1, t, "1234181130010019"), TV5MessageKind::Single},
      {"B", TV5MessageKind::Other},
      {QByteArray(52, 'x'), TV5MessageKind::Other},
      {"", TV5MessageKind::Other},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(ClassifyV5Line(c.line), c.kind);
  }
}

TEST(V5Protocol, SingleEventChecksumTimeAndAnswer) {
  const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
  const QByteArray line = V5SingleLine(77, t, "1234181130010019");
  const QByteArray message = SingleEventOf("noise" + line);
  ASSERT_EQ(message.size(), 53);
  const QByteArray payload = SingleEventPayload(message);
  EXPECT_TRUE(SingleEventChecksumOk(payload));
  EXPECT_EQ(SingleEventContactId(payload), "1234181130010019");
  EXPECT_EQ(SingleEventTime(payload), t);
  // The answer is +ACK, the sequence 77 padded to eight digits, the payload's last two characters,
  // which the lower-case check below shows to be its checksum, and a carriage return.
  EXPECT_EQ(SingleEventAck(payload), "+ACK00000077" + payload.right(2) + "\r");

  const QByteArray broken = SingleEventPayload(SingleEventOf(V5SingleLine(77, t, "1234181130010019", true)));
  EXPECT_FALSE(SingleEventChecksumOk(broken));
  QByteArray lower = payload;
  lower.replace(lower.size() - 2, 2, lower.right(2).toLower());
  EXPECT_TRUE(SingleEventChecksumOk(lower));
  EXPECT_FALSE(SingleEventChecksumOk("ab"));
  EXPECT_FALSE(SingleEventTime("99:99:99 45/13/26 1234181130010019").has_value());
}

TEST(V5Protocol, SingleEventsOfEveryShape) {
  const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
  const QByteArray line = V5SingleLine(77, t, "1234181130010019");
  struct Case {
    const char* name;
    QByteArray line;
    bool found;       // a 53-character message from "Ev" on
    bool checksumOk;
  };
  // A message is found when a 53-character piece from Ev on can be cut out: an oversized line is
  // cut to 53 and still checks out, a truncated or empty one gives nothing, and garbage that
  // contains Ev is found but fails its checksum.
  const Case kCases[] = {
      {"valid", line, true, true},
      {"bad checksum", V5SingleLine(77, t, "1234181130010019", true), true, false},
      {"truncated", line.left(40), false, false},
      {"oversized", line.chopped(1) + QByteArray(500, '7') + "\r", true, true},
      {"garbage", QByteArray("\x01\xff Ev: \x00\x13", 10).repeated(8), true, false},
      {"no payload", QByteArray("Ev").leftJustified(60, 'x'), true, false},
      {"empty", QByteArray(), false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QByteArray message = SingleEventOf(c.line);
    EXPECT_EQ(message.size(), c.found ? 53 : 0);
    // When nothing is found the raw line goes to SingleEventPayload, so the payload helpers must
    // cope with input of any length.
    const QByteArray payload = SingleEventPayload(message.isEmpty() ? c.line : message);
    EXPECT_EQ(SingleEventChecksumOk(payload), c.checksumOk);
    const QByteArray ack = SingleEventAck(payload);
    EXPECT_TRUE(ack.startsWith("+ACK") && ack.endsWith('\r'));
  }
}

TEST(V5Protocol, ContactIdTextCheck) {
  // A contact id here is 16 hex digits of either case; all Fs in either case is refused, as are 15
  // digits or a non-hex G.
  EXPECT_TRUE(IsContactIdText("1234181130010019"));
  EXPECT_TRUE(IsContactIdText("00a1181130010019"));
  EXPECT_FALSE(IsContactIdText("FFFFFFFFFFFFFFFF"));
  EXPECT_FALSE(IsContactIdText("ffffffffffffffff"));
  EXPECT_FALSE(IsContactIdText("123418113001001"));
  EXPECT_FALSE(IsContactIdText("12341811300100G9"));
  EXPECT_EQ(ContactIdKind("1234181130010019"), "1130");
}

TEST(V5Protocol, PartitionRepliesLoseTheirWrapping) {
  struct Case {
    QByteArray raw;
    QByteArray text;
    bool strippedA, isEvent, valid;
  };
  // Carriage returns around the text are dropped, and an a on the far side of one is removed and
  // flagged; here only a lone digit is valid, 10a keeps its a with no carriage return before it,
  // and an EVENT: line passes through marked as an event.
  const Case kCases[] = {
      {"\r1\r", "1", false, false, true},
      {"a\r1\r", "1", true, false, true},
      {"\r0\ra", "0", true, false, true},
      {"\r10a", "10a", false, false, false},
      {"EVENT: Ev0001 ...", "EVENT: Ev0001 ...", false, true, false},
      {"\r\r", "", false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.raw.toStdString());
    const TPartitionReply r = ParsePartitionReply(c.raw);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.strippedA, c.strippedA);
    EXPECT_EQ(r.isEvent, c.isEvent);
    EXPECT_EQ(r.valid, c.valid);
  }
}

TEST(PackedMessage, RecordsComeOutNumberedWithTheirTimes) {
  const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4, 5));
  const QDateTime t2(QDate(2026, 1, 2), QTime(3, 4, 9));
  const QByteArray packed =
      V5PackMessage(0x0102, {{t1, "1234183401000015"}, {t2, "1234181130010019"}, {t2, "1234181130010019"}});
  const std::optional<TPackedMessage> m = unPack(packed, DummyLogger());
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->sequence, 0x0102);
  ASSERT_EQ(m->records.size(), 3);
  // A record's text is its number in four hex digits, >, the time and date of t1 as two hex digits
  // each (03 04 05 02 01, and 1A for year 26), then the contact id; the same event twice at t2
  // stays two records numbered on from the sequence.
  EXPECT_EQ(m->records[0].text, "0102>03040502011A1234183401000015");
  EXPECT_EQ(m->records[1].contactId, "1234181130010019");
  EXPECT_EQ(m->records[2].number, 0x0104);
  EXPECT_EQ(m->records[1].time, t2);
  EXPECT_EQ(PackedAck(m->sequence), "+ACK0102\r");
}

TEST(PackedMessage, BrokenMessagesAreRefused) {
  const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5));
  const QByteArray good = V5PackMessage(5, {{t, "1234181130010019"}});
  // withSums rebuilds a message from a head and a body and appends the body's byte sum and XOR,
  // each modulo 256, so every case below except five bytes, the wrong sum and the garbage passes
  // the sums and is refused for its layout alone.
  auto withSums = [](QByteArray head, QByteArray body) {
    unsigned char s = 0, x = 0;
    for (char c : body) {
      s = static_cast<unsigned char>(s + static_cast<unsigned char>(c));
      x ^= static_cast<unsigned char>(c);
    }
    return head + body + char(s) + char(x);
  };
  QByteArray badSum = good;
  badSum[badSum.size() - 2] = char(badSum.at(badSum.size() - 2) + 1);
  // One row of 14 columns: every pair is (1, value); a run of 2 overshoots the count.
  QByteArray overshoot = good.mid(3, good.size() - 5);
  overshoot[0] = 2;
  QByteArray zeroRun = good.mid(3, good.size() - 5);
  zeroRun[0] = 0;
  struct Case {
    const char* name;
    QByteArray message;
  };
  // The head is two bytes of sequence and a count of rows, as the hand-built heads 00 05 02 and 00
  // 05 00 stand in for good.left(3) of sequence 5.
  const Case kCases[] = {
      {"five bytes", QByteArray("\x00\x05\x01\x00\x00", 5)},
      {"wrong sum", badSum},
      {"run past the count", withSums(good.left(3), overshoot)},
      {"zero run", withSums(good.left(3), zeroRun)},
      {"body ends early", withSums(good.left(3), good.mid(3, 10))},
      {"bytes left over", withSums(good.left(3), good.mid(3, good.size() - 5) + "\x01\x01")},
      {"count of two, one row", withSums(QByteArray("\x00\x05\x02", 3), good.mid(3, good.size() - 5))},
      {"count of none", withSums(QByteArray("\x00\x05\x00", 3), good.mid(3, good.size() - 5))},
      {"garbage", QByteArray("\x17\xfe\x01garbage\x00\xff", 12).repeated(4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(unPack(c.message, DummyLogger()).has_value());
  }
  EXPECT_TRUE(unPack(good, DummyLogger()).has_value());
}

TEST(PackedMessage, AFullMessageOf255Records) {
  QList<TV5PackedEvent> events;
  const QDateTime t(QDate(2026, 1, 2), QTime(0, 0, 0));
  for (int i = 0; i < 255; ++i)
    events.append({t.addSecs(i * 61), QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + "181130010019"});
  // The count is one byte of the head, so 255 records is the most one message can carry; starting
  // at FFFF makes the numbers wrap after the first record, and record 254 lies 254 × 61 = 15494 s
  // after t.
  const std::optional<TPackedMessage> m = unPack(V5PackMessage(0xFFFF, events), DummyLogger());
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->records.size(), 255);
  EXPECT_EQ(m->records[0].number, 0xFFFF);
  EXPECT_EQ(m->records[1].number, 0);  // the numbers wrap round
  EXPECT_EQ(m->records[254].contactId, "0254181130010019");
  EXPECT_EQ(m->records[254].time, t.addSecs(254 * 61));
}
