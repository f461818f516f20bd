#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Pyronix EXP receiver messages: a first byte, date and time, fixed fields, for an event its
// body, and a checksum byte; sent followed by CR.

inline constexpr char kPyronixACK = 0x06;
inline constexpr char kPyronixNAK = 0x15;
inline constexpr char kPyronixESC = 0x1B;

// s := (b1 + b2) mod 256; then for each following byte s := ((s AND 0xBF) OR 0x20) + b mod 256.
char PyronixChecksum(const QByteArray& bytes);
QByteArray PyronixKeepAlive(const QDateTime& now);
// The event message of a Contact ID text; false when its account is not a decimal 0 ... 9999 or
// the text is shorter than 15 characters.
bool PyronixEventMessage(const QString& contactId, const QDateTime& now, QByteArray* out);
