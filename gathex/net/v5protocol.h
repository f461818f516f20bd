#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// Texts and small decisions of the Vistrel-5 terminal wire protocol.

struct TTerminalVersion {
  int type = 0;
  int major = 0;
  int build = 0;
};

// "+v" reply: type = two characters after the first space, major = three after the first ".",
// build = the last three characters; all 0 when the reply is missing or not numeric.
TTerminalVersion ParseTerminalVersion(const QString& reply);
// Terminals that take partition commands (or every terminal when forced).
bool HasNewFeatures(const TTerminalVersion& v, bool forced);
// Terminals that keep burglary alarms back for the entry delay.
bool EntryDelayEnabled(const TTerminalVersion& v);
// The LAN model that has an extra partition.
bool IsVistrelLan(const TTerminalVersion& v);

// Object id from an object-code reply: the decimal value of the first four characters of the
// trimmed reply, else their hexadecimal value + 10000; nullopt when neither.
std::optional<int> ParseObjectCode(const QString& reply);
// Whether a terminal may log in with this object code: both terminal servers ask this. Refused:
// no code, a negative one, the server's own object, anything above the largest hexadecimal code.
bool TerminalObjectCodeAccepted(std::optional<int> objectId);
// A pointer of the "+FP" reply ("\rS000C C0014\r"): the four hexadecimal digits after the letter
// ('S' read pointer, 'C' main pointer); a "C" among another field's digits is a digit, not the
// letter. nullopt when the letter is missing or not followed by four hexadecimal digits.
std::optional<int> V5PointerField(const QString& reply, QChar letter);
// The folder of an object's connection logs: "%.4d" of the id, or hex account + "_" + id above 10000.
QString ObjectLogFolder(int objectId);

// 16 hexadecimal digits and not sixteen "F".
bool IsContactIdText(const QString& cid);
// Qualifier then event code (characters 7-10), e.g. "1130" for a burglary.
QString ContactIdKind(const QString& cid);

// What a line from a terminal in GPRS mode is.
enum class TV5MessageKind { Packed, KeepAlive, TimeRequest, Level, Single, Other };
TV5MessageKind ClassifyV5Line(const QByteArray& line);

// The single event message in a line (the 53 characters from "Ev" on); empty when there is none.
QByteArray SingleEventOf(const QByteArray& line);
// The payload after ": " of a single event message; empty when there is none.
QByteArray SingleEventPayload(const QByteArray& message);
// Two hex digits at the end equal to the XOR of every payload character before them.
bool SingleEventChecksumOk(const QByteArray& payload);
QByteArray XorChecksumText(const QByteArray& data);  // two uppercase hex digits
// Characters 19-34 of the payload, and its time ("hh:mm:ss" at 1-8, "dd/mm/yy" at 10-17).
QString SingleEventContactId(const QByteArray& payload);
std::optional<QDateTime> SingleEventTime(const QByteArray& payload);
// "+ACK" + the eight characters before the last two + the last two + CR.
QByteArray SingleEventAck(const QByteArray& payload);
// "+ACK" + four hex digits + CR.
QByteArray PackedAck(int sequence);
extern const char* const kNack;  // "+NACK\r"
// "+AS=" + "hh:nn:ss dd/mm/yy" + CR.
QByteArray TimeAnswer(const QDateTime& now);

// Four uppercase hexadecimal digits of a 16-bit number.
QString Hex4(int value);
// A reply with its control characters made visible ("\r", "\n", "<0x14>").
QString VisibleControls(const QByteArray& text);
// A secret (a password reply) as it may appear in a log: one "*" per character.
QString MaskedSecret(const QByteArray& text);

// A partition-command reply after stripping the "a" characters the terminal may wrap it in.
struct TPartitionReply {
  QByteArray text;        // trimmed, without CR and LF
  bool strippedA = false; // "B\r" must be sent back
  bool isEvent = false;   // an "EVENT:" line came instead of the answer
  bool valid = false;     // digits only
};
TPartitionReply ParsePartitionReply(const QByteArray& raw);
