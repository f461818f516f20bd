/*
 * Hexadecimal helpers shared by the Altonika codings: a checksum modulo 256, fixed-width hex text,
 * and a hex field read that fails on any non-hex character.
 */
#include "gathex/serial/altonikacoding.h"

#include <cctype>

namespace altonika {

QByteArray Checksum(const QByteArray& body) {
  unsigned sum = 0;
  for (char c : body) sum += static_cast<unsigned char>(c);
  // For example, bytes 0x41, 0x42 and 0xC0 sum to 0x143; the low byte 0x43 gives "43".
  return Hex(static_cast<int>(sum & 0xFF), 2);
}

QByteArray Hex(int value, int width) {
  QByteArray text = QByteArray::number(static_cast<uint>(value), 16).toUpper();
  // A value too long for the width keeps its low digits, so Hex(0x1A3, 2) gives "A3". A negative
  // value is converted to unsigned first.
  if (text.size() > width) text = text.right(width);
  return text.rightJustified(width, '0');
}

bool ReadHex(const QByteArray& frame, int pos, int width, int* value) {
  if (pos < 0 || pos + width > frame.size()) return false;
  const QByteArray field = frame.mid(pos, width);
  // Checking every character first refuses fields with a sign, a blank or a "0x" prefix that toInt
  // might accept.
  for (char c : field)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  bool ok = false;
  const int v = field.toInt(&ok, 16);
  if (ok) *value = v;
  return ok;
}

}  // namespace altonika
