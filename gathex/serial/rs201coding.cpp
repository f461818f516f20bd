// RS-201PN/RS-202PN coding as this build assumes it (docs/altonika-coding.md); to be checked
// against a real receiver.
//   frame: '#' kind(2) mark(1) level(2) object(4) event(4) group(2) zone(4) checksum(2) DC4
//   poll:  '#' 'P' yyMMddHHmmss checksum(2) DC4
// Numbers are upper-case hexadecimal; the checksum covers everything between '#' and itself.
#include "gathex/serial/altonikacoding.h"

namespace {
constexpr char kStart = '#';
constexpr char kDC4 = 0x14;
constexpr int kBodyLength = 19;                   // kind .. zone
constexpr int kFrameLength = 1 + kBodyLength + 2;  // without DC4

// The frame ending at the packet's last DC4 (noise before it is ignored).
QByteArray frameOf(const QByteArray& packet) {
  QByteArray p = packet;
  const int end = p.lastIndexOf(kDC4);
  if (end >= 0) p.truncate(end);
  return p.size() >= kFrameLength ? p.right(kFrameLength) : p;
}

class TRS201Coding final : public TRS201Decoder {
 public:
  int decode(const QByteArray& packet, const QDateTime&, TRS201Record& out) const override {
    const QByteArray f = frameOf(packet);
    if (f.size() != kFrameLength || f.at(0) != kStart) return kDecodeBadFrame;
    const QByteArray body = f.mid(1, kBodyLength);
    if (altonika::Checksum(body) != f.right(2).toUpper()) return kDecodeBadChecksum;
    TRS201Record r;
    int* fields[] = {&r.kind, &r.level, &r.object, &r.eventCode, &r.group, &r.zone};
    const int pos[] = {0, 3, 5, 9, 13, 15};
    const int width[] = {2, 2, 4, 4, 2, 4};
    for (int i = 0; i < 6; ++i)
      if (!altonika::ReadHex(body, pos[i], width[i], fields[i])) return kDecodeBadField;
    r.mark = QChar::fromLatin1(body.at(2));
    out = r;
    return 0;
  }
  QByteArray pollCommand(const QDateTime& now) const override {
    const QByteArray body = "P" + now.toString(QStringLiteral("yyMMddHHmmss")).toLatin1();
    return kStart + body + altonika::Checksum(body) + kDC4;
  }
};
}  // namespace

std::unique_ptr<TRS201Decoder> MakeRS201Decoder() { return std::make_unique<TRS201Coding>(); }

QByteArray EncodeRS201Frame(const TRS201Record& r) {
  const char mark = r.mark.isNull() ? 'N' : r.mark.toLatin1();
  const QByteArray body = altonika::Hex(r.kind, 2) + QByteArray(1, mark) + altonika::Hex(r.level, 2) +
                          altonika::Hex(r.object, 4) + altonika::Hex(r.eventCode, 4) +
                          altonika::Hex(r.group, 2) + altonika::Hex(r.zone, 4);
  return kStart + body + altonika::Checksum(body) + kDC4;
}

bool IsRS201PollCommand(const QByteArray& bytes) {
  const int end = bytes.indexOf(kDC4);
  if (end != 16) return false;
  const QByteArray body = bytes.mid(1, 13);
  return bytes.at(0) == kStart && body.at(0) == 'P' && altonika::Checksum(body) == bytes.mid(14, 2);
}
