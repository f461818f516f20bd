#pragma once
#include <QByteArray>

#include "gathex/serial/altonikarecords.h"

// The receivers' side of the assumed coding (docs/altonika-coding.md): frames as a receiver
// sends them, for the simulators and the tests. Each model's encoder lives in the same file as
// its decoder, so a corrected coding changes that one file.
QByteArray EncodeRS201Frame(const TRS201Record& r);      // ends with DC4
QByteArray EncodeRS202BSFrame(const TRS202BSRecord& r);  // ends with CR LF
QByteArray EncodeRS200PNFrame(const TRS200PNRecord& r);  // ends with CR LF; kind 0 is the short form
// True when the bytes are a poll command of the RS-201/202PN coding.
bool IsRS201PollCommand(const QByteArray& bytes);

// Helpers the three codings share.
namespace altonika {
// Sum of the bytes modulo 256 as two upper-case hexadecimal digits.
QByteArray Checksum(const QByteArray& body);
// `width` hexadecimal digits of the value (upper case, zero-padded, cut to the width).
QByteArray Hex(int value, int width);
// The field at [pos, pos + width) as a hexadecimal number; false when it is not one.
bool ReadHex(const QByteArray& frame, int pos, int width, int* value);
}  // namespace altonika
