#pragma once
#include <QString>

class TDBConnection;
class TLogger;

// C-Nord CMS-420 receiver lines: "3" + account (4) + "----" + code (2), sent with LF CR.

// The line of the keep-alive and of an event that cannot be converted.
inline const QString kCNordKeepAlive = QStringLiteral("37997----SN");

// The CNORD key of a Contact ID text: characters 7 ... 15 with the group as "XX"
// (1130XX015 for event 130 new, zone 015); empty when the text is shorter than 15.
QString CNordKey(const QString& contactId);
// The line for an account text and a code: a wrong account gives "37997----", a code that is
// not exactly two characters "XE".
QString CNordLine(const QString& account, const QString& code);
// Converts a stored event (logged between "BEGIN: SurgardToCNord" and "END: SurgardToCNord"),
// looking its code up in CNORD; any failure gives the keep-alive line and an error.
QString SurgardToCNord(TDBConnection& db, TLogger& log, const QString& contactId);
