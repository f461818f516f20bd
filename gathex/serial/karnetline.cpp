/*
 * Parses the fixed-column lines of the tracker receiver and builds an NMEA RMC sentence for a
 * position. Columns are counted on the trimmed line. The state comes from the first two
 * characters, the tracker id from the next six, and the position from fixed digit runs. No
 * function keeps state between calls.
 */
#include "gathex/serial/karnetline.h"

#include <cmath>

namespace {
// Low four bits of the state -> message.
constexpr int kStateMessages[16] = {4001, 4003, 1231, 4043, 1301, 4023, 0, 0,
                                    1381, 4083, 0,    0,    0,    0,    0, 1221};

// Characters from..to (counted from 1) as a decimal number; false when they are not digits.
bool digits(const QString& line, int from, int to, qint64* out) {
  // Example: digits(t, 10, 13, ...) reads t.mid(9, 4); a line shorter than 13 characters fails
  // before reading.
  if (line.size() < to) return false;
  const QString part = line.mid(from - 1, to - from + 1);
  qint64 v = 0;
  for (QChar c : part) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    v = v * 10 + (c.unicode() - '0');
  }
  *out = v;
  return true;
}

QString fixed(double v, int decimals) {
  return QString::number(v, 'f', decimals);  // always a decimal point
}
}  // namespace

QString KarnetTrackerId(const QString& line) { return line.trimmed().mid(2, 6); }

bool KarnetState(const QString& line, int* state) {
  const QString t = line.trimmed().left(2);
  if (t.size() != 2) return false;
  for (QChar c : t)
    if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))) return false;
  bool ok = false;
  *state = t.toInt(&ok, 16);
  return ok;
}

// Masking keeps the index inside the 16 entries for any state: 0x2F reads entry 15.
int KarnetStateMessage(int state) { return kStateMessages[state & 0x0F]; }

bool KarnetPositionOf(const QString& line, TKarnetPosition* out, QString* error) {
  const QString t = line.trimmed();
  qint64 latDm = 0, latH = 0, lonDm = 0, lonH = 0;
  // The columns read are 9 for the hemisphere, 10 to 13 ddmm, 15 and 16 the hundredths, 17 for E
  // or W, 18 to 22 dddmm, and 24 and 25 the hundredths. Passing both checks guarantees at least 25
  // characters, so at(8) and at(16) below are in range.
  if (!digits(t, 10, 13, &latDm) || !digits(t, 15, 16, &latH)) {
    if (error) *error = QStringLiteral("неверная широта: ") + t.mid(9, 7);
    return false;
  }
  if (!digits(t, 18, 22, &lonDm) || !digits(t, 24, 25, &lonH)) {
    if (error) *error = QStringLiteral("неверная долгота: ") + t.mid(17, 8);
    return false;
  }
  // Example: ddmm 5530 and hundredths 25 give (5530 * 100 + 25) / 100 = 5530.25, still in degrees
  // and minutes.
  out->lat = static_cast<double>(latDm * 100 + latH) / 100.0;
  out->lon = static_cast<double>(lonDm * 100 + lonH) / 100.0;
  // Any character other than N or E makes the value negative.
  if (t.at(8) != QLatin1Char('N')) out->lat = -out->lat;
  if (t.at(16) != QLatin1Char('E')) out->lon = -out->lon;
  return true;
}

QString KarnetRmcSentence(const QDateTime& utc, const TKarnetPosition& p, double speedKmh) {
  // 0 km/h gives "0"; longer texts are cut to 8 characters.
  QString knots = QString::number(speedKmh / 1.852, 'g', 15).left(8);
  QString body = QStringLiteral("GPRMC,") + utc.toString(QStringLiteral("HHmmss")) + QStringLiteral(".000,") +
                 QStringLiteral("A,") + fixed(std::fabs(p.lat), 4).rightJustified(4, QLatin1Char(' ')) +
                 QLatin1Char(',') + (p.lat < 0 ? QStringLiteral("S,") : QStringLiteral("N,")) +
                 fixed(std::fabs(p.lon), 4).rightJustified(5, QLatin1Char(' ')) + QLatin1Char(',') +
                 (p.lon < 0 ? QStringLiteral("W,") : QStringLiteral("E,")) + knots + QLatin1Char(',') +
                 QStringLiteral("0.0,") + utc.toString(QStringLiteral("ddMMyy")) + QStringLiteral(",,,A");
  unsigned x = 0;
  // This is the NMEA checksum: the XOR of the low byte of every character between $ and *, written
  // as two uppercase hex digits, so 10 becomes "0A".
  for (QChar c : body) x ^= c.unicode() & 0xFF;
  return QLatin1Char('$') + body + QLatin1Char('*') +
         QString::number(x, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}
