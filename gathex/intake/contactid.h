#pragma once
#include <QChar>
#include <QString>

// The 16-character Contact ID text every channel hands to the event intake:
// account (4), "18", qualifier (1), event code (3), partition (2), zone or user (3), checksum.

// Checksum character of a text: each character read as a hexadecimal digit (0 counts as 10),
// c = 15 - sum mod 15; "F" for 15, "0" for 10, "B".."E" for 11..14, the digit for 1..9.
QChar ContactIdChecksum(const QString& text);

// Account as four characters: decimal up to 9999, above that account - 10000 as four
// uppercase hexadecimal digits.
QString ContactIdAccountText(int account);

// The full text with its checksum.
QString BuildContactIdText(int account, int eventCode, int qualifier, int partition, int zone);

// Keeps characters 1-12, appends the zone as three digits and a new checksum.
QString ReplaceContactIdZone(const QString& text, int zone);

// The parts of a text as the intake reads them (positions 1-15). Fields that cannot be read
// take the intake's fallbacks: -1 for message and object, 0 for partition and zone column.
struct TContactIdFields {
  int messageId = -1;    // event code followed by the qualifier: 130 and 1 give 1301
  int objectId = -1;     // decimal account, or 10000 + hexadecimal account
  int partition = 0;
  int zoneKey = -1;      // the zone or user number for the look-ups (-1 when not a number)
  int zoneColumn = 0;    // the same for the zona column (0 when not a number)
};
TContactIdFields ParseContactId(const QString& text);

// Object id from the four account characters; -1 when neither decimal nor hexadecimal.
int ContactIdObjectId(const QString& account);
