// RS-202BS coding as this build assumes it (docs/altonika-coding.md); to be checked against a
// real receiver.
//   frame: '$' kind(2) type(2) counter(2) object(4) code(2) part(2) zone(4) level(2) checksum(2) CR LF
// Numbers are upper-case hexadecimal; the checksum covers everything between '$' and itself.
#include "gathex/serial/altonikacoding.h"

namespace {
constexpr char kStart = '$';
constexpr int kBodyLength = 20;
constexpr int kFrameLength = 1 + kBodyLength + 2;  // without CR LF

QByteArray frameOf(const QByteArray& packet) {
  QByteArray p = packet;
  while (p.endsWith('\n') || p.endsWith('\r')) p.chop(1);
  return p.size() >= kFrameLength ? p.right(kFrameLength) : p;
}

class TRS202BSCoding final : public TRS202BSDecoder {
 public:
  int decode(const QByteArray& packet, const QDateTime&, TRS202BSRecord& out) const override {
    const QByteArray f = frameOf(packet);
    if (f.size() != kFrameLength || f.at(0) != kStart) return kDecodeBadFrame;
    const QByteArray body = f.mid(1, kBodyLength);
    if (altonika::Checksum(body) != f.right(2).toUpper()) return kDecodeBadChecksum;
    TRS202BSRecord r;
    int* fields[] = {&r.kind, &r.eventType, &r.counter, &r.object, &r.code, &r.part, &r.zone, &r.level};
    const int pos[] = {0, 2, 4, 6, 10, 12, 14, 18};
    const int width[] = {2, 2, 2, 4, 2, 2, 4, 2};
    for (int i = 0; i < 8; ++i)
      if (!altonika::ReadHex(body, pos[i], width[i], fields[i])) return kDecodeBadField;
    out = r;
    return 0;
  }
};
}  // namespace

std::unique_ptr<TRS202BSDecoder> MakeRS202BSDecoder() { return std::make_unique<TRS202BSCoding>(); }

QByteArray EncodeRS202BSFrame(const TRS202BSRecord& r) {
  const QByteArray body = altonika::Hex(r.kind, 2) + altonika::Hex(r.eventType, 2) +
                          altonika::Hex(r.counter, 2) + altonika::Hex(r.object, 4) +
                          altonika::Hex(r.code, 2) + altonika::Hex(r.part, 2) +
                          altonika::Hex(r.zone, 4) + altonika::Hex(r.level, 2);
  return kStart + body + altonika::Checksum(body) + "\r\n";
}
