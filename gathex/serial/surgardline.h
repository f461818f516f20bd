#pragma once
#include <QByteArray>
#include <QString>

#include "gathex/intake/surgardtext.h"

// The receiver side of the Sur-Gard serial protocol: what one received line is and what the
// station does with it (DC4, ACK and the heartbeat line are in gathex/intake/surgardtext.h).

// The Contact ID text stored for every line that cannot be decoded.
inline const QString kUndecodedContactId = QStringLiteral("999918390001001");

enum class SurgardLineKind {
  NoLine,          // nothing ended with DC4: ignored, not acknowledged
  Caller,          // Phone-"..." : caller event written, acknowledged
  Status,          // receiver status (NYN, NYC, NLT, NLR): acknowledged, dropped
  WrongLength,     // not 20/34 characters and no comma field: ignored, not acknowledged
  Heartbeat,       // acknowledged, alive, not stored
  ContactId,       // Contact ID event (20 or 34 characters, or with comma fields)
  FourTwo,         // 4+2 event that converts
  FourTwoUnknown,  // 4+2 line whose code or account cannot be read: stored as undecoded
  Unknown,         // right length, neither kind: stored as undecoded
};

struct TSurgardReceived {
  SurgardLineKind kind = SurgardLineKind::NoLine;
  QString line;        // the line without DC4 and leading ACK (zeros read for "A")
  QString raw;         // what is stored as the raw line (the part before the first comma)
  QString contactId;   // 15 characters for event kinds
  bool callerGiven = false;  // the line sets the current caller number
  QString caller;      // the new caller number (may be empty)
};

// Classifies what Wait_Data_New returned (the bytes up to and including DC4).
TSurgardReceived ParseSurgardReceived(const QByteArray& data);

// The caller number of a caller line, taken from its visible form.
QString SurgardCallerNumber(const QByteArray& line);

// A stored Sur-Gard line rebuilt for forwarding: its fourth character becomes the line digit of
// the port named in the event's source text (comn); empty when the line is shorter than 3.
QString SurgardLineForPort(const QString& stored, const QString& source);
// The digit for a port number found after "Com" in the source text: "0".."9", "A".."Y" for
// 10..34, "0" above 34; "1" when there is no "Com" or no number.
QChar SurgardLineDigit(const QString& source);
