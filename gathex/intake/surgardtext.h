#pragma once
#include <QString>

// The Sur-Gard line protocol, serial or TCP: DC4 ends every line in both directions, ACK
// acknowledges a line, NAK refuses it.
inline constexpr char kSurgardDC4 = 0x14;
inline constexpr char kSurgardACK = 0x06;
inline constexpr char kSurgardNAK = 0x15;
// The heartbeat (keep-alive) line a forwarder sends when it has nothing to send, whatever its
// header fields.
inline const QString kSurgardHeartbeat = QStringLiteral("1011           @    ");

// The 20-character Sur-Gard form of an event and its conversions. Contact ID texts here are the
// first 15 characters (no checksum); a longer text is cut to 15.

// "5011 18" + account + "E"/"R" + event + partition + zone; empty when the result would not be
// exactly 20 characters.
QString ContactIdToSurgardLine(const QString& contactId);

// The header fields of a Sur-Gard line: format digit, receiver number, line (unit) number and
// account prefix. The defaults are those of the stored form ("5", "01", "1", "18").
struct TSurgardLineFields {
  QString format = QStringLiteral("5");     // 1 character
  QString receiver = QStringLiteral("01");  // 2 characters
  QString unit = QStringLiteral("1");       // 1 character
  QString prefix = QStringLiteral("18");    // 2 characters
};
// format + receiver + unit + " " + prefix + account + "E"/"R" + event + partition + zone. Empty
// when the text is shorter than 15 characters or a field is not of its length (the line would
// not be 20 characters).
QString ContactIdToSurgardLine(const QString& contactId, const TSurgardLineFields& fields);

// Contact ID event line ("5" receiver line " 18" account letter event group zone, 20 characters
// or more) to the 15-character text; empty when the line is shorter than 20 characters.
QString SurgardLineToContactId(const QString& line);

// A 4+2 receiver line ("1" receiver line, six spaces, account, space, type letter, two spaces,
// two-character code) to the 15-character text; empty when the code or account cannot be read.
QString FourTwoLineToContactId(const QString& line);

// Every "A" from position 5 on read as the digit "0", as receivers write zeros in event lines.
QString SurgardZerosFromA(const QString& line);
