// Replies of a first-generation Vistrel terminal: object code, version, the two ring pointers,
// the records of its memory and the announced top of memory.
#include "gathex/intake/contactid.h"
#include "gathex/net/v5protocol.h"
#include "gathex/net/vistrelprotocol.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

// The commands the server sends, with the reply length and kind it expects of each.
struct Command {
  const char* text;
  TVistrelReplyKind kind;
  int length;
};
const Command kCommands[] = {
    {"+O", TVistrelReplyKind::String, 5},  {"+N", TVistrelReplyKind::String, 9},
    {"+v", TVistrelReplyKind::String, 15}, {"+p", TVistrelReplyKind::Hex, 5},
    {"+i", TVistrelReplyKind::Hex, 5},     {"+r0001", TVistrelReplyKind::String, 37},
    {"#S", TVistrelReplyKind::String, 7},  {"+i0001", TVistrelReplyKind::Digital, 0},
};

void checkReply(const Command& c, bool echo, bool prompt, QByteArray reply) {
  // As the connection reads it: line ends dropped, a reply of only line ends counts as none.
  reply.replace("\r", "").replace("\n", "");
  const QByteArray before = reply;
  if (!VistrelReplyFits(&reply, c.text, echo, c.length)) return;
  FUZZ_CHECK(!before.isEmpty());
  if (echo) {
    FUZZ_CHECK(before.at(0) == c.text[1] && reply == before.mid(1));
    FUZZ_CHECK(c.length == 0 || before.size() == c.length + 1);
  } else {
    FUZZ_CHECK(reply == before && (c.length == 0 || reply.size() == c.length));
  }

  const TVistrelReply r = VistrelReplyResult(reply, c.kind, prompt);
  if (!r.ok) return;
  FUZZ_CHECK(reply.startsWith('>') == prompt);
  if (c.kind == TVistrelReplyKind::Hex) {
    FUZZ_CHECK(r.number >= 0);
    if (r.text.size() == 4) FUZZ_CHECK(Hex4(r.number) == r.text.toUpper());
  }
  if (c.kind == TVistrelReplyKind::Digital) FUZZ_CHECK(r.number >= 0);

  const int build = VistrelVersionBuild(r.text);
  FUZZ_CHECK(build >= 0 && build <= 999);
  if (const std::optional<int> top = VistrelTopPointer(r.text)) FUZZ_CHECK(*top >= 0 && *top <= 0xFFFF);
  if (const std::optional<int> id = ParseObjectCode(r.text)) FUZZ_CHECK(*id >= -999 && *id <= 75535);
  const QString cid = VistrelRecordContactId(r.text);
  FUZZ_CHECK(cid.size() <= 16);
  if (VistrelRecordEmpty(r.text)) FUZZ_CHECK(cid.size() == 16);
}

// A record as the terminal writes it holds the event it was built from, and no other object's.
void checkRecord(TFuzzInput& in) {
  const int account = (in.byte() * 256 + in.byte()) % 75536;
  const int event = (in.byte() * 256 + in.byte()) % 1000;
  const int qualifier = 1 + in.byte() % 9;
  const QString cid = BuildContactIdText(account, event, qualifier, in.byte() % 100, in.byte() % 1000);
  const QString record = QString(19, QLatin1Char('0')) + cid + QStringLiteral("00");
  FUZZ_CHECK(VistrelRecordContactId(record) == cid);
  FUZZ_CHECK(!VistrelRecordEmpty(record));
  FUZZ_CHECK(VistrelRecordIsEvent(record, account, event * 10 + qualifier));
  FUZZ_CHECK(!VistrelRecordIsEvent(record, (account + 1) % 75536, event * 10 + qualifier));
  FUZZ_CHECK(!VistrelRecordIsEvent(record, account, (event * 10 + qualifier + 1) % 10000));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const uint8_t flags = in.byte();
  const Command& c = kCommands[(flags >> 2) % (sizeof(kCommands) / sizeof(kCommands[0]))];
  const QByteArray reply = in.rest();
  checkReply(c, flags & 1, flags & 2, reply);

  // Every reading on the raw text as well: a record or announcement of any shape.
  const QString text = QString::fromLatin1(reply);
  FUZZ_CHECK(VistrelVersionBuild(text) >= 0);
  VistrelTopPointer(text);
  VistrelRecordIsEvent(text, flags, flags);

  TFuzzInput again(data, size);
  checkRecord(again);
  return 0;
}
