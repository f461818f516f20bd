#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class TLogger;

// One record of a packed message: "NNNN>" + 28 hex digits (six time bytes, then the eight bytes
// of the Contact ID text).
struct TPackedRecord {
  int number = 0;
  QString text;                  // as the log shows it
  QString contactId;             // 16 hex digits
  std::optional<QDateTime> time; // nullopt when the six bytes are no valid time
};

struct TPackedMessage {
  int sequence = 0;              // N, the number "+ACK" answers with
  QList<TPackedRecord> records;
};

// Number of byte columns of a packed body (6 time bytes + 8 Contact ID bytes).
constexpr int kPackedColumns = 14;

// Checks and unpacks one packed message (N, C, run-length body, sum, XOR). Logs the reason and
// returns nullopt when the message is too short, its checksums differ or its body is broken.
std::optional<TPackedMessage> unPack(const QByteArray& message, TLogger& log);

// The run-length body to C rows of kPackedColumns bytes; false with a reason when broken.
bool decodeStrings(const QByteArray& body, int rows, QList<QByteArray>* out, QString* error);
