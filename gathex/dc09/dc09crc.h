#pragma once
#include <QByteArray>
#include <QtGlobal>

// The frame check of DC-09: CRC-16 with the polynomial x^16 + x^15 + x^2 + 1 (0x8005, processed
// bit-reversed as 0xA001), initial value 0, over the bytes from the opening quote of the token
// to the last byte before CR.
quint16 Dc09Crc(const QByteArray& data);
// The four upper-case hexadecimal digits of the frame's CRC field.
QByteArray Dc09CrcText(const QByteArray& data);
