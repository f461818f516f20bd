// Contact ID texts as the intake reads them, from every channel that hands one over.
#include "gathex/intake/contactid.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

bool plainContactIdText(const QString& t) {
  if (t.size() != 16) return false;
  for (int i = 0; i < 15; ++i) {
    const char16_t u = t.at(i).unicode();
    const bool digit = u >= '0' && u <= '9';
    const bool hex = digit || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    if (i < 4 ? !hex : !digit) return false;
  }
  return t.mid(4, 2) == QLatin1String("18");
}

void check(const QString& text) {
  const TContactIdFields f = ParseContactId(text);
  FUZZ_CHECK(f.messageId >= -1 && f.messageId <= 9999);
  FUZZ_CHECK(f.objectId >= -1 && f.objectId <= 75535);
  FUZZ_CHECK(f.partition >= 0 && f.partition <= 99);
  FUZZ_CHECK(f.zoneKey >= -1 && f.zoneKey <= 999);
  FUZZ_CHECK(f.zoneColumn == (f.zoneKey < 0 ? 0 : f.zoneKey));

  // Whatever the text, its checksum completes it to a sum that is a multiple of 15.
  const QString body = text.left(15);
  FUZZ_CHECK(ContactIdChecksum(body + ContactIdChecksum(body)) == QLatin1Char('F'));

  // A well-formed text with its right checksum is exactly what the builder makes of its fields.
  if (plainContactIdText(text) && text.at(15) == ContactIdChecksum(body)) {
    const QString built = BuildContactIdText(f.objectId, f.messageId / 10, f.messageId % 10,
                                             f.partition, f.zoneKey);
    FUZZ_CHECK(built == text.toUpper());
    FUZZ_CHECK(ReplaceContactIdZone(text, f.zoneKey).compare(built, Qt::CaseInsensitive) == 0);
  }

  // An account of any length: a number or -1, never an overflow.
  const int id = ContactIdObjectId(text);
  FUZZ_CHECK(id >= -1);
  if (id >= 0 && text.size() == 4)
    FUZZ_CHECK(ContactIdAccountText(id).compare(text, Qt::CaseInsensitive) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  check(QString::fromLatin1(bytes));
  check(QString::fromUtf8(bytes));
  return 0;
}
