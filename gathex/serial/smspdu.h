#pragma once
#include <QDateTime>
#include <QString>

class TLogger;

// An outgoing SMS as the modem takes it in PDU mode: SMS-SUBMIT with the service centre from
// the modem, relative validity of four days and the text in UCS-2 (at most 70 characters).

// The longest text one UCS-2 message carries.
inline constexpr int kSmsUcs2Chars = 70;

// The destination field: digit count (two hexadecimal digits), type ("91" international after
// a leading "+", "81" otherwise and always for a number starting with "8") and the digits
// swapped in pairs (an odd count padded with "F"). Empty when the number has no digits or
// holds anything but digits after the plus.
QString SmsAddressField(const QString& phone);

// The text as UCS-2 hexadecimal: cut to 70 characters; codes 0x20..0x7D as they are, the
// Cyrillic letters of the cp1251 code page as their Unicode letters ("Ё" and "ё" as "Е" and
// "е"), "№" as "N", everything else as a space.
QString SmsUcs2Hex(const QString& text);

// The whole PDU as hexadecimal text (`MakeSMS`). Logs "PDU src: ..." and "final PDU: ...";
// false (and the routine's error block) when the number cannot be written.
bool MakeSMS(const QString& phone, const QString& text, QString* pdu, TLogger& log);

// The TPDU length AT+CMGS announces: the PDU's octets without the service-centre octet.
int SmsTpduLength(const QString& pdu);

// The text options of the outgoing SMS station, applied in this order.
struct TSmsTextOptions {
  bool objectName = false;     // cbSMSObjName: the part up to the first "#" becomes the name
  bool userName = false;       // cbSMSUserName: the key part becomes the responsible person
  bool timestamp = false;      // cbSMSTimestamp: the event's "dd.mm hh:nn " in front
  bool any() const { return objectName || userName || timestamp; }
};
// objectName / personName: what the look-ups found (empty: nothing found).
QString ApplySmsTextOptions(const QString& text, const TSmsTextOptions& options, const QString& objectName,
                            int zone, const QString& personName, const QDateTime& alarmTime);
