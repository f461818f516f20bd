#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TDc09Key;

// What follows "[" in a frame, in clear (as sent, or once decrypted):
//   [pad or "#" account] "|" data "]" { "[" letter text "]" } [ "_HH:MM:SS,MM-DD-YYYY" ]
// e.g. "#1234|1131 01 015][X030E12.34][Y059N45.67]_14:12:04,09-25-2024", or "]" alone.
struct TDc09Content {
  QByteArray data;               // between "|" (or "[") and "]"
  QList<QByteArray> extended;    // each block without its brackets ("X030E12.34", "H...")
  std::optional<QDateTime> timestamp;  // UTC
};

// Reads clear content; false with the reason when it does not fit the form above or holds bytes
// outside printable ASCII (which is also how a wrong key shows).
bool ParseDc09Content(const QByteArray& text, TDc09Content* out, QString* error = nullptr);

// "HH:MM:SS,MM-DD-YYYY" (UTC) to a date-time; nullopt when it does not read.
std::optional<QDateTime> ParseDc09Time(const QByteArray& text);
// "_HH:MM:SS,MM-DD-YYYY" of a moment, in UTC.
QByteArray Dc09TimestampText(const QDateTime& moment);

// The clear content of a message: "#" account "|" data "]" (or "]" alone when there is neither),
// the extended blocks and the timestamp when given.
QByteArray Dc09ClearContent(const QByteArray& account, const QByteArray& data,
                            const QList<QByteArray>& extended, const std::optional<QDateTime>& timestamp);
// The same content as it is encrypted: pad "|" data "]" ... (no account).
QByteArray Dc09SealedContent(const QByteArray& data, const QList<QByteArray>& extended,
                             const std::optional<QDateTime>& timestamp);

// Encrypts sealed content: random pad characters go in front of it up to whole blocks (at least
// one, so the first block never repeats), and the cipher text comes back as upper-case hex.
// `padChar` picks pad characters (default: random letters and digits).
bool Dc09Seal(const TDc09Key& key, const QByteArray& sealedContent, QByteArray* hexOut,
              QString* error = nullptr, const std::function<char()>& padChar = {});
// Decrypts the hexadecimal payload of an encrypted frame into clear content (pad included).
bool Dc09Open(const TDc09Key& key, const QByteArray& hexPayload, QByteArray* clear, QString* error = nullptr);
