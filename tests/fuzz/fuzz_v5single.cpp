// Lines from a Vistrel-5 terminal in GPRS mode: single event messages with their checksum and
// answer, and the short replies of the log-in (object code, version, partition commands).
#include "gathex/net/v5protocol.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

bool allHex(const QByteArray& t) {
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void checkSingle(const QByteArray& line) {
  const QByteArray message = SingleEventOf(line);
  FUZZ_CHECK(message.isEmpty() || (message.size() == 53 && message.startsWith("Ev")));
  const QByteArray payload = SingleEventPayload(message.isEmpty() ? line : message);
  const QByteArray sum = XorChecksumText(payload.left(payload.size() - 2));
  FUZZ_CHECK(sum.size() == 2 && allHex(sum));
  if (SingleEventChecksumOk(payload)) FUZZ_CHECK(payload.right(2).toUpper() == sum);
  const QByteArray ack = SingleEventAck(payload);
  FUZZ_CHECK(ack.startsWith("+ACK") && ack.endsWith('\r') && ack.size() <= 15);
  if (const std::optional<QDateTime> t = SingleEventTime(payload))
    FUZZ_CHECK(t->date().year() >= 2000 && t->date().year() <= 2099);
  FUZZ_CHECK(SingleEventContactId(payload).size() <= 16);
}

// A message as the terminal writes it, around a Contact ID text taken from the input: the
// server must read back exactly that text, time and record number.
void checkBuilt(TFuzzInput& in) {
  QByteArray cid;
  for (int i = 0; i < 16; ++i) cid.append(char(0x20 + in.byte() % 0x5F));
  const QDate date(2000 + in.byte() % 100, 1 + in.byte() % 12, 1 + in.byte() % 28);
  const QTime clock(in.byte() % 24, in.byte() % 60, in.byte() % 60);
  const QDateTime time(date, clock);
  const QByteArray id = QByteArray::number(in.byte() * 256 + in.byte()).rightJustified(8, '0');
  const QByteArray payload =
      time.toString("HH:mm:ss dd/MM/yy").toLatin1() + " " + cid + " " + id;
  const QByteArray line = "Ev0001: " + payload + XorChecksumText(payload) + "\r";
  FUZZ_CHECK(ClassifyV5Line(line) == TV5MessageKind::Single || cid.contains("PACK") ||
             cid.contains("TIME") || cid.toUpper().contains("LEVEL"));
  const QByteArray got = SingleEventPayload(SingleEventOf(line));
  FUZZ_CHECK(SingleEventChecksumOk(got));
  FUZZ_CHECK(SingleEventContactId(got) == QString::fromLatin1(cid));
  // A local time that a clock change skips is moved by Qt; every other one comes back as sent.
  if (time.time() == clock) FUZZ_CHECK(SingleEventTime(got) == time);
  FUZZ_CHECK(SingleEventAck(got) == "+ACK" + id + XorChecksumText(payload) + "\r");
}

void checkReplies(const QByteArray& bytes) {
  const QString text = QString::fromLatin1(bytes);
  const TTerminalVersion v = ParseTerminalVersion(text);
  FUZZ_CHECK(v.type >= 0 && v.type <= 99 && v.major >= 0 && v.major <= 999 && v.build >= 0 &&
             v.build <= 999);
  if (const std::optional<int> id = ParseObjectCode(text)) FUZZ_CHECK(*id >= -999 && *id <= 75535);

  const TPartitionReply p = ParsePartitionReply(bytes);
  FUZZ_CHECK(!p.text.contains('\r') && !p.text.contains('\n'));
  if (p.valid) {
    FUZZ_CHECK(!p.text.isEmpty() && !p.isEvent);
    for (char c : p.text) FUZZ_CHECK(c >= '0' && c <= '9');
  }
  if (p.isEvent) FUZZ_CHECK(p.text.startsWith("EVENT:"));

  if (IsContactIdText(text)) FUZZ_CHECK(ContactIdKind(text).size() == 4);
  for (QChar c : VisibleControls(bytes)) FUZZ_CHECK(c.unicode() >= 32 && c.unicode() != 127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const QByteArray bytes = in.all();
  ClassifyV5Line(bytes);
  checkSingle(bytes);
  checkReplies(bytes);
  checkBuilt(in);
  return 0;
}
