/*
 * Writes and reads the clear content of a DC-09 frame and seals or opens encrypted payloads.
 * Building, dataPart gives the shared data, extended blocks and timestamp; the clear form puts
 * "#account|" in front, the sealed form "|", and Dc09Seal adds pad characters and encrypts to hex.
 * Reading, Dc09Open turns hex back into clear text and ParseDc09Content splits it into data,
 * extended blocks and timestamp.
 */
#include "gathex/dc09/dc09content.h"

#include <QRandomGenerator>

#include "gathex/dc09/dc09cipher.h"
#include "gathex/dc09/dc09limits.h"

namespace {

bool printable(const QByteArray& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  return true;
}

bool fail(QString* error, const char* why) {
  if (error) *error = QString::fromLatin1(why);
  return false;
}

QByteArray dataPart(const QByteArray& data, const QList<QByteArray>& extended,
                    const std::optional<QDateTime>& timestamp) {
  // The data is closed by "]" even when empty, so content is at least "]".
  QByteArray t = data + "]";
  for (const QByteArray& e : extended) t += "[" + e + "]";
  if (timestamp) t += Dc09TimestampText(*timestamp);
  return t;
}

}  // namespace

std::optional<QDateTime> ParseDc09Time(const QByteArray& text) {
  // HH:MM:SS,MM-DD-YYYY
  if (text.size() != 19 || text.at(2) != ':' || text.at(5) != ':' || text.at(8) != ',' || text.at(11) != '-' ||
      text.at(14) != '-')
    return std::nullopt;
  // Every position except the separators must be a digit.
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16, 17, 18})
    if (text.at(i) < '0' || text.at(i) > '9') return std::nullopt;
  // Example "14:12:04,09-25-2024": year 2024 from offset 15, month 09 from 9, day 25 from 12.
  const QDate date(text.mid(15, 4).toInt(), text.mid(9, 2).toInt(), text.mid(12, 2).toInt());
  const QTime time(text.mid(0, 2).toInt(), text.mid(3, 2).toInt(), text.mid(6, 2).toInt());
  // Catches digits out of range, such as month 13 or hour 25.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, Qt::UTC);
}

QByteArray Dc09TimestampText(const QDateTime& moment) {
  // Converted to UTC first, so a local-time moment is written in UTC.
  return "_" + moment.toUTC().toString(QStringLiteral("HH:mm:ss,MM-dd-yyyy")).toLatin1();
}

bool ParseDc09Content(const QByteArray& text, TDc09Content* out, QString* error) {
  *out = TDc09Content();
  if (!printable(text)) return fail(error, "bytes outside printable text");
  const qsizetype end = text.indexOf(']');
  if (end < 0) return fail(error, "data field not closed");
  const QByteArray head = text.left(end);
  // Whatever comes before "|" (pad or "#account") is dropped; without "|" the whole head is data.
  const qsizetype bar = head.indexOf('|');
  out->data = bar >= 0 ? head.mid(bar + 1) : head;
  if (out->data.contains('[')) return fail(error, "\"[\" inside the data");
  qsizetype at = end + 1;
  // Blocks must follow one another directly; anything else falls to the timestamp check.
  while (at < text.size() && text.at(at) == '[') {
    const qsizetype close = text.indexOf(']', at);
    if (close < 0) return fail(error, "extended data not closed");
    const QByteArray block = text.mid(at + 1, close - at - 1);
    // Each block must start with an upper-case letter, as in "[X030E12.34]".
    if (block.isEmpty() || block.at(0) < 'A' || block.at(0) > 'Z' || block.contains('['))
      return fail(error, "extended data without its letter");
    if (out->extended.size() >= kDc09MaxExtendedBlocks) return fail(error, "too many extended data blocks");
    out->extended.append(block);
    at = close + 1;
  }
  // After the blocks only "_" and a timestamp may follow; ParseDc09Time wants exactly 19
  // characters, so any further text fails.
  if (at < text.size()) {
    if (text.at(at) != '_') return fail(error, "text after the data");
    const std::optional<QDateTime> t = ParseDc09Time(text.mid(at + 1));
    if (!t) return fail(error, "timestamp does not read");
    out->timestamp = t;
  }
  return true;
}

QByteArray Dc09ClearContent(const QByteArray& account, const QByteArray& data, const QList<QByteArray>& extended,
                            const std::optional<QDateTime>& timestamp) {
  // Empty data gets no "#account|", leaving "]" plus any blocks and timestamp.
  const QByteArray head = data.isEmpty() ? QByteArray() : "#" + account + "|";
  return head + dataPart(data, extended, timestamp);
}

QByteArray Dc09SealedContent(const QByteArray& data, const QList<QByteArray>& extended,
                             const std::optional<QDateTime>& timestamp) {
  return "|" + dataPart(data, extended, timestamp);
}

bool Dc09Seal(const TDc09Key& key, const QByteArray& sealedContent, QByteArray* hexOut, QString* error,
              const std::function<char()>& padChar) {
  static const char kPad[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Pad is 1 to 16 characters: 20 bytes of content get 12 (32 in all), 32 bytes get a whole extra
  // block of 16.
  const int padLength = 16 - static_cast<int>(sealedContent.size() % 16);
  QByteArray plain;
  plain.reserve(sealedContent.size() + padLength);
  for (int i = 0; i < padLength; ++i)
    plain += padChar ? padChar() : kPad[QRandomGenerator::global()->bounded(int(sizeof kPad - 1))];
  plain += sealedContent;
  QByteArray cipher;
  if (!Dc09Encrypt(key, plain, &cipher, error)) return false;
  *hexOut = cipher.toHex().toUpper();
  return true;
}

bool Dc09Open(const TDc09Key& key, const QByteArray& hexPayload, QByteArray* clear, QString* error) {
  // Each 16-byte block is 32 hex digits.
  if (hexPayload.isEmpty() || hexPayload.size() % 32 != 0) return fail(error, "cipher text is not whole blocks");
  for (char c : hexPayload)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
      return fail(error, "cipher text is not hexadecimal");
  // The clear text keeps its pad; ParseDc09Content drops it with everything before "|".
  return Dc09Decrypt(key, QByteArray::fromHex(hexPayload), clear, error);
}
