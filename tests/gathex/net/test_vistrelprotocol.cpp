/*
 * Table-driven unit tests of the Vistrel reply and record helpers. Each case feeds one sample into
 * a free function and compares the result with the expected values. For VistrelReplyFits, the
 * buffer left afterwards is compared too. SCOPED_TRACE labels every failure with the case's name
 * or sample. Beside each accepted form, the tables cover empty, truncated, oversized, signed,
 * prefixed and non-hex inputs.
 */
#include <gtest/gtest.h>

#include "gathex/intake/contactid.h"
#include "gathex/net/vistrelprotocol.h"

namespace {

// With echo set, a leading character equal to the command's character after '+' is stripped, so
// "p>0012" for "+p" leaves ">0012". A length of 0 accepts a reply of any length.
TEST(VistrelProtocol, ReplyFitsTheCommand) {
  struct Case {
    const char* name;
    QByteArray reply;
    const char* command;
    bool echo;
    int length;
    bool fits;
    QByteArray left;  // the reply after the check
  };
  const Case kCases[] = {
      {"plain", ">1234", "+O", false, 5, true, ">1234"},
      {"echo dropped", "p>0012", "+p", true, 5, true, ">0012"},
      {"any length", "whatever", "+i0001", false, 0, true, "whatever"},
      {"empty", "", "+O", false, 0, false, ""},
      {"truncated", ">12", "+O", false, 5, false, ">12"},
      {"oversized", ">123456789", "+O", false, 5, false, ">123456789"},
      {"echo of another command", "i>0012", "+p", true, 5, false, "i>0012"},
      {"echo of a one-character command", "p>0012", "+", true, 5, false, "p>0012"},
      {"echo truncated", "p", "+p", true, 5, false, "p"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QByteArray reply = c.reply;
    // The reply goes in by pointer because the check may cut the echo off it. Every failing case
    // expects the buffer back unchanged.
    EXPECT_EQ(VistrelReplyFits(&reply, c.command, c.echo, c.length), c.fits);
    EXPECT_EQ(reply, c.left);
  }
}

// The prompt flag demands a leading '>', and its absence where required fails, as does its
// presence where not allowed. Hex and Digital replies give a number, and String replies only text.
TEST(VistrelProtocol, ReplyReadAsItsKind) {
  using K = TVistrelReplyKind;
  struct Case {
    QByteArray reply;
    K kind;
    bool prompt;
    bool ok;
    int number;
    const char* text;
  };
  // Under Digital, ">000A" is expected to read as 10 and ">0042" as 42. A sign, an "0x" prefix,
  // spaces, a non-hex letter or more than four digits all fail.
  const Case kCases[] = {
      {">0012", K::Hex, true, true, 0x12, "0012"},
      {">ffff", K::Hex, true, true, 0xFFFF, "ffff"},
      {">1234", K::String, true, true, 0, "1234"},
      {"1234", K::String, true, false, 0, ""},    // the prompt is missing
      {">1234", K::String, false, false, 0, ""},  // a prompt where none belongs
      {"", K::String, false, true, 0, " "},       // nothing but line ends
      {">-001", K::Hex, true, false, 0, "-001"},  // a sign is no pointer
      {">0x1F", K::Hex, true, false, 0, "0x1F"},
      {"> 12 ", K::Hex, true, false, 0, " 12 "},
      {">", K::Hex, true, false, 0, ""},
      {">12G4", K::Hex, true, false, 0, "12G4"},
      {">FFFFFFFFFFFF", K::Hex, true, false, 0, "FFFFFFFFFFFF"},
      {">000A", K::Digital, true, true, 10, "000A"},
      {">0042", K::Digital, true, true, 42, "0042"},
      {">+042", K::Digital, true, false, 0, "+042"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply.toStdString());
    const TVistrelReply r = VistrelReplyResult(c.reply, c.kind, c.prompt);
    EXPECT_EQ(r.ok, c.ok);
    // Number and text are asserted only for accepted replies, since failing cases leave them
    // unspecified.
    if (!c.ok) continue;
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.text, QLatin1String(c.text));
  }
}

// The same text goes to both functions. A build that cannot be read is expected as 0, and a top
// that cannot be read as std::nullopt. For example, "001200" gives build 200 and top 0x0012.
TEST(VistrelProtocol, VersionAndTopOfMemory) {
  struct Case {
    const char* text;
    int build;
    std::optional<int> top;
  };
  const Case kCases[] = {
      {"VISTREL v1.023", 23, std::nullopt},
      {"001200", 200, 0x0012},
      {"FFFF00", 0, 0xFFFF},
      {"001", 1, std::nullopt},       // truncated
      {"-001", 1, std::nullopt},      // signed
      {"0x1F00", 0, std::nullopt},
      {"", 0, std::nullopt},
      {"\x01\x02\x03\x04\x05", 0, std::nullopt},
      {"VISTREL v1.-23", 0, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // fromLatin1 keeps the control bytes of the raw case as single characters.
    EXPECT_EQ(VistrelVersionBuild(QString::fromLatin1(c.text)), c.build);
    EXPECT_EQ(VistrelTopPointer(QString::fromLatin1(c.text)), c.top);
  }
}

TEST(VistrelProtocol, RecordsAndTheLastStoredEvent) {
  // The Contact ID text is placed after 19 zeros and followed by "00", so it starts at index 19 of
  // the record.
  auto record = [](const QString& cid) { return QString(19, QLatin1Char('0')) + cid + QStringLiteral("00"); };
  struct Case {
    const char* name;
    QString record;
    int objectId;
    int messageId;
    bool isEvent;
    bool empty;
  };
  // The case numbers follow the test's own rule for accounts above 10000. 10161 is 10000 + 0xA1
  // ("00a1"), and 75535 is 10000 + 0xFFFF. An all-F slot, in either case, is empty and never an
  // event.
  const Case kCases[] = {
      {"decimal account", record(BuildContactIdText(1234, 130, 1, 1, 15)), 1234, 1301, true, false},
      {"other event", record(BuildContactIdText(1234, 130, 1, 1, 15)), 1234, 1303, false, false},
      {"other object", record(BuildContactIdText(1234, 130, 1, 1, 15)), 1235, 1301, false, false},
      // Objects above 10000 have hexadecimal accounts in their records.
      {"hexadecimal account", record(BuildContactIdText(10161, 602, 1, 0, 0)), 10161, 6021, true, false},
      {"lower-case account", record(QStringLiteral("00a1181602000000")), 10161, 6021, true, false},
      {"empty slot", record(QString(16, QLatin1Char('F'))), 75535, 9999, false, true},
      {"empty slot, lower case", record(QString(16, QLatin1Char('f'))), 0, 0, false, true},
      {"truncated", QStringLiteral("0000000000000000000123418"), 1234, 1301, false, false},
      {"oversized", record(BuildContactIdText(1234, 130, 1, 1, 15)) + QString(500, 'x'), 1234, 1301, true, false},
      {"garbage", QStringLiteral("\u0001\u0002garbage"), 1234, 1301, false, false},
      {"empty", QString(), 0, 0, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VistrelRecordIsEvent(c.record, c.objectId, c.messageId), c.isEvent);
    EXPECT_EQ(VistrelRecordEmpty(c.record), c.empty);
    // Whatever the record's length or content, the extracted Contact ID is at most 16 characters.
    EXPECT_LE(VistrelRecordContactId(c.record).size(), 16);
  }
}

}  // namespace
