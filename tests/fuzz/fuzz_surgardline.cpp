// Lines from a Sur-Gard receiver (events, 4+2, heartbeats, status and caller-number lines) and
// the conversions between its 20-character form and Contact ID texts.
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/surgardline.h"
#include "shared/text/cp1251.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

// Characters a line digit may be: 0-9 and capital A through Y, but not Z.
bool isLineDigit(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Y');
}

// NoLine comes back exactly when the data lacks the trailing DC4; each other kind then has its own
// rule for the Contact ID text it carries.
void checkReceived(const QByteArray& data) {
  const TSurgardReceived r = ParseSurgardReceived(data);
  FUZZ_CHECK((r.kind == SurgardLineKind::NoLine) == !data.endsWith(kSurgardDC4));
  switch (r.kind) {
    case SurgardLineKind::ContactId: {
      FUZZ_CHECK(r.contactId.size() == 15);
      FUZZ_CHECK(r.line.size() >= 20);
      // Back to a receiver line and again to the text: nothing is lost on the way.
      if (r.contactId.mid(4, 2) == QLatin1String("18") &&
          (r.contactId.at(6) == QLatin1Char('1') || r.contactId.at(6) == QLatin1Char('3'))) {
        // Converted only when characters 4-5 are "18" and character 6 is '1' or '3': the
        // 20-character line must turn back into the identical 15-character text.
        const QString line = ContactIdToSurgardLine(r.contactId);
        FUZZ_CHECK(line.size() == 20);
        FUZZ_CHECK(SurgardLineToContactId(line) == r.contactId);
      }
      break;
    }
    case SurgardLineKind::FourTwo:
      FUZZ_CHECK(r.contactId.size() == 15);
      FUZZ_CHECK(r.contactId.mid(4, 2) == QLatin1String("18"));
      break;
    // Both undecoded kinds carry kUndecodedContactId, not an empty text.
    case SurgardLineKind::FourTwoUnknown:
    case SurgardLineKind::Unknown:
      FUZZ_CHECK(r.contactId == kUndecodedContactId);
      break;
    // A caller number is at most 12 characters, holds no quote and has no surrounding blanks.
    case SurgardLineKind::Caller:
      FUZZ_CHECK(r.callerGiven);
      FUZZ_CHECK(r.caller.size() <= 12);
      FUZZ_CHECK(!r.caller.contains(QLatin1Char('"')));
      FUZZ_CHECK(r.caller == r.caller.trimmed());
      break;
    case SurgardLineKind::Heartbeat:
      // Only two heartbeat lines are accepted: kSurgardHeartbeat and this one fixed line.
      FUZZ_CHECK(r.line == kSurgardHeartbeat || r.line == QStringLiteral("1010           @    "));
      break;
    case SurgardLineKind::NoLine:
    case SurgardLineKind::Status:
    case SurgardLineKind::WrongLength:
      FUZZ_CHECK(r.contactId.isEmpty());
      break;
  }
}

}  // namespace

// Each input is tried three ways: as given (NoLine unless it already ends in DC4), with DC4
// appended, and framed by an ACK in front and DC4 behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const QByteArray bytes = in.all();
  checkReceived(bytes);
  checkReceived(bytes + kSurgardDC4);
  checkReceived(QByteArray(1, kSurgardACK) + bytes + kSurgardDC4);

  const QString caller = SurgardCallerNumber(bytes);
  FUZZ_CHECK(caller.size() <= 12 && !caller.contains(QLatin1Char('"')));

  // Decoded from cp1251, the same bytes are fed straight to the converters, which must never
  // lengthen or corrupt what they give.
  const QString text = cp1251::decode(bytes);
  const QString zeros = SurgardZerosFromA(text);
  // Length is kept, and no 'A' is left from index 4 on; the first four characters are not checked.
  FUZZ_CHECK(zeros.size() == text.size() && zeros.indexOf(QLatin1Char('A'), 4) < 0);
  // Each converter gives an empty text for input it refuses, otherwise its fixed length: 15 for a
  // Contact ID text, 20 for a receiver line.
  const QString fourTwo = FourTwoLineToContactId(text);
  FUZZ_CHECK(fourTwo.isEmpty() || fourTwo.size() == 15);
  const QString cid = SurgardLineToContactId(text);
  FUZZ_CHECK(cid.isEmpty() || cid.size() == 15);
  const QString line = ContactIdToSurgardLine(text);
  FUZZ_CHECK(line.isEmpty() || line.size() == 20);

  // The same text as the event's source ("COM3 ...") and as a stored line to forward.
  FUZZ_CHECK(isLineDigit(SurgardLineDigit(text)));
  // Texts under 3 characters forward as empty; otherwise only the character at index 3 may differ
  // from the input.
  const QString forwarded = SurgardLineForPort(text, text);
  if (text.size() < 3) {
    FUZZ_CHECK(forwarded.isEmpty());
  } else {
    FUZZ_CHECK(forwarded.size() == text.size());
    FUZZ_CHECK(forwarded.left(3) == text.left(3) && forwarded.mid(4) == text.mid(4));
  }
  return 0;
}
