#pragma once
#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <memory>

// What the Altonika receivers report, one record per packet, and the decoders that turn a
// received packet into a record. The receivers' own coding lives behind the decoder interfaces
// (one implementation per model, docs/altonika-coding.md), so everything after the decoder —
// events, polls, acknowledgements, repeat suppression — is the same whatever the coding.

// The receiver itself as an object number, and the account its events are stored under.
inline constexpr int kAltonikaSystemObject = 999;
inline constexpr int kAltonikaSystemAccount = 9999;

// Decoder results other than success (0).
inline constexpr int kDecodeBadFrame = 0x01;     // wrong length or no frame start
inline constexpr int kDecodeBadField = 0x02;     // a field is not a hexadecimal number
inline constexpr int kDecodeBadChecksum = 0x03;  // the checksum does not match

struct TRS201Record {
  int kind = 0;        // 0 event answering a poll, 1 nothing, 2 event sent unasked, 3 ACK wanted
  QChar mark;          // 'P' repeated message, 'R' restore, anything else new
  int level = 0;       // radio level of the object
  int object = 0;      // 999: the receiver itself
  int eventCode = 1;   // Contact ID event code; 1: no event
  int group = 0;
  int zone = 0;
};

struct TRS202BSRecord {
  int kind = 0;        // 0, 1 nothing to do; 2 event; other values are errors
  int eventType = 0;   // 0 other format, 1 alarm/disarm, 2 restore/arm, 3 repeated
  int counter = 0;
  int object = 0;
  int code = 0;        // Altonika event code
  int part = 0;
  int zone = 0;
  int level = 0;
};

struct TRS200PNRecord {
  int kind = 0;        // 0 nothing to report, 1 message, other values are errors
  int type = 0;        // 0 object state, 1 and 3..6 object events, 2 system message
  int systemCode = 0;  // type 2: the receiver's system message number
  int object = 0;
  quint16 flags = 0;   // type 0: state flags 0..11, bit n = flag n
};

// Each decode returns 0 and fills the record, or one of the codes above.
class TRS201Decoder {
 public:
  virtual ~TRS201Decoder() = default;
  virtual int decode(const QByteArray& packet, const QDateTime& now, TRS201Record& out) const = 0;
  // The poll command the station sends, built from the current date and time.
  virtual QByteArray pollCommand(const QDateTime& now) const = 0;
};

class TRS202BSDecoder {
 public:
  virtual ~TRS202BSDecoder() = default;
  virtual int decode(const QByteArray& packet, const QDateTime& now, TRS202BSRecord& out) const = 0;
};

class TRS200PNDecoder {
 public:
  virtual ~TRS200PNDecoder() = default;
  virtual int decode(const QByteArray& packet, const QDateTime& now, TRS200PNRecord& out) const = 0;
};

// The codings this build assumes (docs/altonika-coding.md).
std::unique_ptr<TRS201Decoder> MakeRS201Decoder();
std::unique_ptr<TRS202BSDecoder> MakeRS202BSDecoder();
std::unique_ptr<TRS200PNDecoder> MakeRS200PNDecoder();
