// What the device stations read from their lines: Altonika receiver packets, RS-485 bus replies
// and tracker lines; and the Pyronix messages built from stored texts.
#include "gathex/serial/altonikacoding.h"
#include "gathex/serial/karnetline.h"
#include "gathex/serial/pyronixmessage.h"
#include "gathex/serial/rs485reply.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

// Each decoder comes fresh from its factory and reads the same bytes; decode returns 0 on success
// or a code no greater than kDecodeBadChecksum, so a negative or larger result fails the check.
// The fixed local time is the moment handed to every decode, so results never depend on the clock.
void radioPacket(const QByteArray& packet) {
  const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
  TRS201Record a;
  const int ra = MakeRS201Decoder()->decode(packet, now, a);
  FUZZ_CHECK(ra >= 0 && ra <= kDecodeBadChecksum);
  // A decoded record is encoded back into a frame that decodes to the same record.
  if (ra == 0) {
    // Only object, event code and zone are compared after EncodeRS201Frame, the fields this round
    // trip requires to survive re-encoding.
    TRS201Record again;
    FUZZ_CHECK(MakeRS201Decoder()->decode(EncodeRS201Frame(a), now, again) == 0);
    FUZZ_CHECK(again.object == a.object && again.eventCode == a.eventCode && again.zone == a.zone);
  }
  TRS202BSRecord b;
  const int rb = MakeRS202BSDecoder()->decode(packet, now, b);
  FUZZ_CHECK(rb >= 0 && rb <= kDecodeBadChecksum);
  // A decoded RS202BS record keeps its object within 16 bits and its code within 8 bits.
  if (rb == 0) FUZZ_CHECK(b.object >= 0 && b.object <= 0xFFFF && b.code >= 0 && b.code <= 0xFF);
  TRS200PNRecord c;
  const int rc = MakeRS200PNDecoder()->decode(packet, now, c);
  FUZZ_CHECK(rc >= 0 && rc <= kDecodeBadChecksum);
  if (rc == 0) FUZZ_CHECK(c.flags <= 0x0FFF);
}

// Any reply, however malformed, must still yield an address in 0..9999.
void bus(const QByteArray& reply) {
  const int address = BusReplyAddress(reply);
  FUZZ_CHECK(address >= 0 && address <= 9999);
  const QString payload = BusReplyPayload(reply);
  // Only a payload accepted as an event is turned into a message; that message is 16 characters,
  // and the three characters from index 12 are read as a zone in 0..10.
  if (IsBusEventPayload(payload)) {
    const QString message = BusEventMessage(payload);
    FUZZ_CHECK(message.size() == 16);
    const int zone = message.mid(12, 3).toInt();
    FUZZ_CHECK(zone >= 0 && zone <= 10);
  }
}

void tracker(const QByteArray& line) {
  // Latin-1 gives one character per byte, so every input reaches the tracker readers.
  const QString text = QString::fromLatin1(line);
  int state = 0;
  if (KarnetState(text, &state)) FUZZ_CHECK(state >= 0 && state <= 0xFF);
  TKarnetPosition p;
  // A position that is read bounds latitude within ±10000 and longitude within ±100000, and the
  // RMC sentence built from it with a fixed UTC time must begin "$GPRMC,".
  if (KarnetPositionOf(text, &p, nullptr)) {
    FUZZ_CHECK(p.lat > -10000 && p.lat < 10000 && p.lon > -100000 && p.lon < 100000);
    const QString s = KarnetRmcSentence(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC), p, 0);
    FUZZ_CHECK(s.startsWith(QLatin1String("$GPRMC,")));
  }
  QByteArray m;
  if (PyronixEventMessage(text, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), &m)) FUZZ_CHECK(m.startsWith('&'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 4096 bytes are skipped; every other one goes to all three readers in turn.
  if (size > 4096) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  radioPacket(bytes);
  bus(bytes);
  tracker(bytes);
  return 0;
}
