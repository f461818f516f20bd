/*
 * Checks and unpacks the packed multi-record messages. unPack checks the length and the two
 * checksums over the body, then reads the sequence number and the row count from the header. It
 * hands the body to decodeStrings, which undoes a column-wise run-length coding and puts the
 * 14-byte rows back together. Each row becomes a record numbered on from the sequence, with its
 * hex text, its Contact ID digits and, when its first six bytes form one, a time.
 */
#include "gathex/net/packedmessage.h"

#include "gathex/net/v5protocol.h"
#include "shared/log/logger.h"

// The body holds the 14 columns one after another, each as (count, byte) pairs whose counts add up
// to exactly `rows`. For example, with rows 3 the pairs (2,'A'),(1,'B') give the column "AAB". A
// pair cut short, a zero count, a run past the column's end or bytes left after the last column
// all fail, and `out` is then left untouched.
bool decodeStrings(const QByteArray& body, int rows, QList<QByteArray>* out, QString* error) {
  QList<QByteArray> columns;
  int at = 0;
  for (int col = 0; col < kPackedColumns; ++col) {
    QByteArray column;
    while (column.size() < rows) {
      if (at + 2 > body.size()) {
        *error = QString("column %1 ends after %2 of %3 bytes").arg(col).arg(column.size()).arg(rows);
        return false;
      }
      const int count = static_cast<unsigned char>(body.at(at));
      const char value = body.at(at + 1);
      at += 2;
      if (count == 0 || column.size() + count > rows) {
        *error = QString("bad run length %1 in column %2").arg(count).arg(col);
        return false;
      }
      column.append(QByteArray(count, value));
    }
    columns.append(column);
  }
  if (at != body.size()) {
    *error = QString("%1 bytes left after the last column").arg(body.size() - at);
    return false;
  }
  out->clear();
  // Row r takes byte r of each column in order, turning the column-wise layout back into rows.
  for (int r = 0; r < rows; ++r) {
    QByteArray row;
    for (int col = 0; col < kPackedColumns; ++col) row.append(columns[col].at(r));
    out->append(row);
  }
  return true;
}

namespace {

// The six bytes are hour, minute, second, day, month and two-digit year as plain numbers. A byte
// over 99 or an impossible date makes the text unparsable and gives nullopt.
std::optional<QDateTime> recordTime(const QByteArray& row) {
  auto b = [&](int i) { return static_cast<unsigned char>(row.at(i)); };
  const QString text = QString::asprintf("%02d:%02d:%02d %02d/%02d/%02d", b(0), b(1), b(2), b(3),
                                         b(4), b(5));
  QDateTime t = QDateTime::fromString(text, "HH:mm:ss dd/MM/yy");
  if (!t.isValid()) return std::nullopt;
  // Qt reads a two-digit year as 19xx, so a year byte of 24 becomes 1924 there and 2024 here.
  if (t.date().year() < 2000) t = t.addYears(100);
  return t;
}

}  // namespace

std::optional<TPackedMessage> unPack(const QByteArray& message, TLogger& log) {
  try {
    if (message.size() <= 5) {
      log.WriteLine("unPack: Слишком маленькая строка!");
      return std::nullopt;
    }
    // A 10-byte message, for example, has its body in bytes 3 to 7, its sum in byte 8 and its XOR
    // in byte 9. The checksums cover the body only, not the header.
    const QByteArray body = message.mid(3, message.size() - 5);
    unsigned char sum = 0, x = 0;
    for (char c : body) {
      sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
      x ^= static_cast<unsigned char>(c);
    }
    if (sum != static_cast<unsigned char>(message.at(message.size() - 2)) ||
        x != static_cast<unsigned char>(message.at(message.size() - 1))) {
      log.WriteLine("unPack: Контрольные суммы не совпали");
      return std::nullopt;
    }
    TPackedMessage m;
    m.sequence = (static_cast<unsigned char>(message.at(0)) << 8) |
                 static_cast<unsigned char>(message.at(1));
    const int count = static_cast<unsigned char>(message.at(2));
    QList<QByteArray> rows;
    QString error;
    if (!decodeStrings(body, count, &rows, &error)) {
      log.WriteLine("decodeStrings(Exception):" + error);
      log.WriteLine("unPack: ошибка декодирования");
      return std::nullopt;
    }
    for (int j = 0; j < rows.size(); ++j) {
      TPackedRecord r;
      // Wraps at 16 bits: sequence 0xFFFF numbers the second row 0.
      r.number = (m.sequence + j) & 0xFFFF;
      const QString hex = QString::fromLatin1(rows[j].toHex().toUpper());
      r.text = Hex4(r.number) + ">" + hex;
      // Skips the 12 hex digits of the six time bytes and takes the 16 digits of the eight Contact
      // ID bytes.
      r.contactId = hex.mid(12, 16);
      r.time = recordTime(rows[j]);
      m.records.append(r);
    }
    return m;
  } catch (const std::exception& e) {
    log.WriteLine(QString("unPack(Exception):") + e.what());
    return std::nullopt;
  }
}
