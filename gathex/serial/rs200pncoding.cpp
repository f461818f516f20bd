// RS-200PN coding as this build assumes it (docs/altonika-coding.md); to be checked against a
// real receiver.
//   message: '~' kind(2) type(2) system(2) object(4) flags(3) checksum(2) CR LF   (18 characters)
//   nothing: '~' kind(2) "00000" checksum(2) CR LF                              (12 characters)
// Numbers are upper-case hexadecimal; the checksum covers everything between '~' and itself.
#include "gathex/serial/altonikacoding.h"

namespace {
constexpr char kStart = '~';
constexpr int kLongBody = 13;
constexpr int kShortBody = 7;

class TRS200PNCoding final : public TRS200PNDecoder {
 public:
  int decode(const QByteArray& packet, const QDateTime&, TRS200PNRecord& out) const override {
    QByteArray f = packet;
    f.replace("\r\n", "");
    const int bodyLength = f.size() - 3;
    if ((bodyLength != kLongBody && bodyLength != kShortBody) || f.at(0) != kStart)
      return kDecodeBadFrame;
    const QByteArray body = f.mid(1, bodyLength);
    if (altonika::Checksum(body) != f.right(2).toUpper()) return kDecodeBadChecksum;
    TRS200PNRecord r;
    if (!altonika::ReadHex(body, 0, 2, &r.kind)) return kDecodeBadField;
    if (bodyLength == kShortBody) {
      int pad = 0;
      if (!altonika::ReadHex(body, 2, 5, &pad) || pad != 0) return kDecodeBadField;
      out = r;
      return 0;
    }
    int flags = 0;
    int* fields[] = {&r.type, &r.systemCode, &r.object, &flags};
    const int pos[] = {2, 4, 6, 10};
    const int width[] = {2, 2, 4, 3};
    for (int i = 0; i < 4; ++i)
      if (!altonika::ReadHex(body, pos[i], width[i], fields[i])) return kDecodeBadField;
    r.flags = static_cast<quint16>(flags & 0x0FFF);
    out = r;
    return 0;
  }
};
}  // namespace

std::unique_ptr<TRS200PNDecoder> MakeRS200PNDecoder() { return std::make_unique<TRS200PNCoding>(); }

QByteArray EncodeRS200PNFrame(const TRS200PNRecord& r) {
  QByteArray body;
  if (r.kind == 0)
    body = altonika::Hex(0, 2) + "00000";
  else
    body = altonika::Hex(r.kind, 2) + altonika::Hex(r.type, 2) + altonika::Hex(r.systemCode, 2) +
           altonika::Hex(r.object, 4) + altonika::Hex(r.flags & 0x0FFF, 3);
  return kStart + body + altonika::Checksum(body) + "\r\n";
}
