#pragma once
#include <QByteArray>
#include <QString>

// Windows-1251, the single-byte Cyrillic code page of stored texts, serial lines, SMS and
// installation files.
namespace cp1251 {

// Bytes to text; every byte has a meaning except 0x98, which becomes U+FFFD.
QString decode(const QByteArray& bytes);
// Text to bytes; a character the code page cannot hold becomes '?'.
QByteArray encode(const QString& text);
// True when every character of the text has a cp1251 byte.
bool canEncode(QChar c);
// The same text with every character that cp1251 cannot hold replaced by '?'.
QString sanitize(const QString& text);
// A file that may be UTF-8 or cp1251: valid UTF-8 wins, otherwise cp1251.
QString decodeUtf8OrCp1251(const QByteArray& bytes);

}  // namespace cp1251
