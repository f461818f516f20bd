#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TLogger;

// The alarm SMS formats the incoming SMS station understands, and the modem's message list.

// One message of an AT+CMGL answer in text mode.
struct TListedSms {
  QString index;      // between ":" and the first ","
  QString status;     // first quoted field ("REC UNREAD", "REC READ"...)
  QString sender;     // the sender's number
  QByteArray body;    // the line after the header
  bool complete = false;  // the header and its body line both ended
};
// The messages of a listing; `rest` gets what is left that holds no "+CMGL:".
QList<TListedSms> ParseCmglListing(const QByteArray& answer, QByteArray* rest = nullptr);

// A body of groups of four hexadecimal digits (and not 16 characters long) is UCS-2 text:
// each group becomes its character. Anything else comes back as it is.
QString UnpackSmsBody(const QString& body);

// The fields of the nine Satel characters (qualifier flag, event, group, zone), every "A"/"a"
// read as "0"; group and zone decimal, or hexadecimal when not decimal. False when a field
// cannot be read.
struct TSatelFields {
  int qualifier = 1;  // 1 when the flag is "1", otherwise 3
  int event = 0;
  int group = 0;
  int zone = 0;
};
bool ParseSatelFields(const QString& nine, TSatelFields* out);
// The "Event=" form: the text after "Event=" without its last character and without commas;
// the account of its first four characters (decimal, or hexadecimal plus 10000) and the
// nine Satel characters after them. False when either cannot be read; *objectId is -1 when
// the account cannot.
bool ParseEventForm(const QString& body, int* objectId, TSatelFields* out);

// Contact ID texts of the other formats; each appends to `texts` and returns true when it
// recognised and decoded the body.
// Hungarian: "CTID#" followed by account (4) and 7 digits.
bool IsHungarianSms(const QString& body);
bool HungarianTexts(const QString& body, TLogger& log, QStringList* texts);
// SIA: account (hexadecimal) before the first "#", then blocks of letters (the code, looked up
// to a message number) and digits (the key) between "#" signs.
using TSiaLookup = std::function<int(const QString& code)>;  // message number, -1 unknown
bool SiaTexts(const QString& body, const TSiaLookup& lookup, TLogger& log, QStringList* texts);
// Contact ID: 4 hexadecimal digits, "18" and 10 hexadecimal digits anywhere in the body, or in
// its every second character.
bool ContactIdInSms(const QString& body, QStringList* texts);
