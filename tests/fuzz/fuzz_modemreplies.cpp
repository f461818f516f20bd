// What the GSM modem stations read from a modem or build from outside text: +CLCC and +CMGL
// answers, SMS bodies, and the PDU of an outgoing SMS made from a number and a text.
#include "gathex/serial/clcc.h"
#include "gathex/serial/smsformats.h"
#include "gathex/serial/smspdu.h"
#include "shared/log/logger.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

bool upperHex(const QString& s) {
  for (QChar c : s)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
      return false;
  return true;
}

bool oneLine(const QString& s) { return !s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')); }

void pdu(const QByteArray& bytes) {
  // The number up to the first NUL, the text after it (as the database hands them over).
  const int cut = bytes.indexOf('\0');
  const QString phone = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
  const QString text = QString::fromUtf8(cut < 0 ? QByteArray() : bytes.mid(cut + 1));

  const QString ud = SmsUcs2Hex(text);
  FUZZ_CHECK(ud.size() % 4 == 0 && ud.size() <= 4 * kSmsUcs2Chars && upperHex(ud));

  QString made;
  if (!MakeSMS(phone, text, &made, DummyLogger())) {
    FUZZ_CHECK(SmsAddressField(phone).isEmpty());
    return;
  }
  const QString address = SmsAddressField(phone);
  FUZZ_CHECK(!address.isEmpty() && upperHex(address));
  FUZZ_CHECK(made.size() % 2 == 0 && upperHex(made));
  FUZZ_CHECK(made.endsWith(ud));
  // The user data length announced is the length that follows it.
  const int udl = made.mid(made.size() - ud.size() - 2, 2).toInt(nullptr, 16);
  FUZZ_CHECK(udl * 2 == ud.size());
  FUZZ_CHECK(SmsTpduLength(made) == made.size() / 2 - 1);
}

void clcc(const QByteArray& bytes) {
  QString number, mode;
  if (ParseClcc(bytes, &number, &mode)) {
    FUZZ_CHECK(bytes.contains("+CLCC:"));
    FUZZ_CHECK(oneLine(number) && oneLine(mode));
    FUZZ_CHECK(!number.contains(QLatin1Char('"')));
  } else {
    FUZZ_CHECK(!bytes.contains("+CLCC:"));
  }
}

void cmgl(const QByteArray& bytes) {
  QByteArray rest;
  const QList<TListedSms> listed = ParseCmglListing(bytes, &rest);
  FUZZ_CHECK(listed.isEmpty() || bytes.contains("+CMGL:"));
  for (const TListedSms& sms : listed) {
    FUZZ_CHECK(oneLine(sms.index));
    const QString text = UnpackSmsBody(QString::fromLatin1(sms.body));
    FUZZ_CHECK(text.size() <= sms.body.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  switch (in.byte() % 3) {
    case 0: pdu(in.rest()); break;
    case 1: clcc(in.rest()); break;
    default: cmgl(in.rest()); break;
  }
  return 0;
}
