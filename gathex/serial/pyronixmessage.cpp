/*
 * Builds Pyronix receiver messages: a header of first byte, MMddyy date, HHmmss time and fixed
 * quoted fields, then for an event its account and code body, and last a checksum byte over
 * everything before it. The checksum is appended after assembly, so any field added later must go
 * before that step.
 */
#include "gathex/serial/pyronixmessage.h"

namespace {
constexpr char kQuote = 0x22;

QByteArray head(char first, const QDateTime& now, const char* field) {
  QByteArray m(1, first);
  m += now.toString(QStringLiteral("MMddyy")).toLatin1() + kQuote;
  m += now.toString(QStringLiteral("HHmmss")).toLatin1() + kQuote;
  m += QByteArray("01") + kQuote + QByteArray(field) + kQuote;
  return m;
}
}  // namespace

char PyronixChecksum(const QByteArray& bytes) {
  if (bytes.isEmpty()) return 0;
  if (bytes.size() == 1) return bytes.at(0);
  // Example: bytes 41 42 43 give 41 + 42 = 83, then ((83 AND BF) OR 20) + 43 = A3 + 43 = E6.
  unsigned s = (static_cast<unsigned char>(bytes.at(0)) + static_cast<unsigned char>(bytes.at(1))) & 0xFF;
  for (int i = 2; i < bytes.size(); ++i)
    s = (((s & 0xBF) | 0x20) + static_cast<unsigned char>(bytes.at(i))) & 0xFF;
  return static_cast<char>(s);
}

QByteArray PyronixKeepAlive(const QDateTime& now) {
  QByteArray m = head(0x03, now, "0000");
  return m + PyronixChecksum(m);
}

bool PyronixEventMessage(const QString& contactId, const QDateTime& now, QByteArray* out) {
  if (contactId.size() < 15) return false;
  const QString account = contactId.left(4);
  for (QChar c : account)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  QByteArray m = head('&', now, "0001");
  m += QByteArray("05001") + char(0x05) + account.toLatin1() + kQuote + contactId.mid(4, 11).toLatin1();
  *out = m + PyronixChecksum(m);
  return true;
}
