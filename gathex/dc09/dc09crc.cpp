/*
 * Computes the DC-09 CRC bit by bit, lowest bit first, and formats it as the frame's four hex
 * digits.
 */
#include "gathex/dc09/dc09crc.h"

quint16 Dc09Crc(const QByteArray& data) {
  quint16 crc = 0;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

QByteArray Dc09CrcText(const QByteArray& data) {
  // Short values are zero-filled on the left: 0xA5 becomes "00A5".
  return QByteArray::number(Dc09Crc(data), 16).toUpper().rightJustified(4, '0');
}
