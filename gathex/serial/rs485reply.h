#pragma once
#include <QByteArray>
#include <QString>

// The texts of the RS-485 device bus: commands, replies, the event payload and the fixed events
// the bus station stores for a device.

// "+" + address ("%.4d") + letter + CR.
QByteArray BusCommand(char letter, int address);
// The four characters before the first ":" of the trimmed reply as a decimal number; 0 when
// they cannot be read.
int BusReplyAddress(const QByteArray& reply);
// The text after the first ":", cut before the first "OK", trimmed.
QString BusReplyPayload(const QByteArray& reply);
// hh:nn:ss dd/mm/yy, a space, then four digits, "18" and ten hexadecimal digits (the Contact ID
// message in characters 19 ... 34); anything may follow.
bool IsBusEventPayload(const QString& payload);
// The message to store for an event payload: characters 19 ... 34 with the zone (characters
// 13 ... 15, decimal, else hexadecimal, else 0; above 10 it is 0) put back in.
QString BusEventMessage(const QString& payload);

// The fixed texts (15 characters, without checksum) of a device's trouble, restore and refused
// event.
QString BusLostText(int address);      // 307 new, group 01, zone 001
QString BusRestoreText(int address);   // 307 restore
QString BusRefusedText(int address);   // 900 restore
