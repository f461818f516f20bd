#pragma once
#include <QString>

// The 20-character Sur-Gard form of an event and its conversions. Contact ID texts here are the
// first 15 characters (no checksum); a longer text is cut to 15.

// "5011 18" + account + "E"/"R" + event + partition + zone; empty when the result would not be
// exactly 20 characters.
QString ContactIdToSurgardLine(const QString& contactId);

// Contact ID event line ("5" receiver line " 18" account letter event group zone, 20 characters
// or more) to the 15-character text; empty when the line is shorter than 20 characters.
QString SurgardLineToContactId(const QString& line);

// A 4+2 receiver line ("1" receiver line, six spaces, account, space, type letter, two spaces,
// two-character code) to the 15-character text; empty when the code or account cannot be read.
QString FourTwoLineToContactId(const QString& line);

// Every "A" from position 5 on read as the digit "0", as receivers write zeros in event lines.
QString SurgardZerosFromA(const QString& line);
