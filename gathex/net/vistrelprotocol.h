#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// What the server reads from the replies of a Vistrel (first generation) terminal. A reply is
// what came before "OK", line ends removed; pointers are four hexadecimal digits.

enum class TVistrelReplyKind { String, Hex, Digital };

// The result of one checked command.
struct TVistrelReply {
  bool ok = false;
  int number = 0;
  QString text;
};

// Whether one reply answers the command. With echo it must start with the command's second
// character (dropped here) and be length + 1 long, without echo length long; length 0 takes any.
// An empty reply never fits.
bool VistrelReplyFits(QByteArray* reply, const QByteArray& command, bool echo, int length);

// A fitting reply read as kind: a leading ">" must be there exactly when prompt is set and is
// dropped; Hex takes hexadecimal digits only, Digital decimal digits ("000A" is 10). ok is false
// when the prompt is wrong or the number unreadable.
TVistrelReply VistrelReplyResult(QByteArray reply, TVistrelReplyKind kind, bool prompt);

// The firmware build in the last three characters of a "+v" reply; 0 when they are no number.
int VistrelVersionBuild(const QString& version);

// The top of memory a "#S" announcement gives: its first four characters as hexadecimal digits.
std::optional<int> VistrelTopPointer(const QString& text);

// A record ("+r"): 19 characters, the 16-character Contact ID text, two more.
QString VistrelRecordContactId(const QString& record);
// A memory slot never written holds sixteen "F".
bool VistrelRecordEmpty(const QString& record);
// Whether the record holds the object's event with this code and qualifier (event code * 10 +
// qualifier, as the last stored event is kept): the account as a Contact ID text writes it.
bool VistrelRecordIsEvent(const QString& record, int objectId, int messageId);
