/*
 * Builds and reads the texts of the RS-485 device bus. A command is '+', the address padded to
 * four digits, a letter and CR. A reply is split at its first colon into an address and a payload.
 * An event payload is checked against a timestamped Contact ID pattern, and then its 16-character
 * message is cut out with the zone made valid.
 */
#include "gathex/serial/rs485reply.h"

#include <QRegularExpression>

#include "gathex/intake/contactid.h"

namespace {
// Width 4 pads with zeros, so 7 gives "0007"; an address above 9999 is not cut.
QString address4(int address) { return QStringLiteral("%1").arg(address, 4, 10, QLatin1Char('0')); }
constexpr int kMaxBusZone = 10;
}  // namespace

QByteArray BusCommand(char letter, int address) {
  return '+' + address4(address).toLatin1() + letter + '\r';
}

int BusReplyAddress(const QByteArray& reply) {
  const QByteArray t = reply.trimmed();
  const int colon = t.indexOf(':');
  if (colon < 4) return 0;
  const QByteArray digits = t.mid(colon - 4, 4);
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  return digits.toInt();
}

QString BusReplyPayload(const QByteArray& reply) {
  const int colon = reply.indexOf(':');
  if (colon < 0) return {};
  QByteArray p = reply.mid(colon + 1);
  const int ok = p.indexOf("OK");
  if (ok >= 0) p.truncate(ok);
  return QString::fromLatin1(p).trimmed();
}

bool IsBusEventPayload(const QString& payload) {
  static const QRegularExpression pattern(QStringLiteral(
      "^\\d\\d:\\d\\d:\\d\\d \\d\\d/\\d\\d/\\d\\d \\d{4}18[0-9A-Fa-f]{10}"));
  return pattern.match(payload).hasMatch();
}

QString BusEventMessage(const QString& payload) {
  // Offset 18 skips "hh:nn:ss dd/mm/yy " (17 characters and a space), so the message starts at the
  // account digits.
  const QString message = payload.mid(18, 16);
  const QString zoneText = message.mid(12, 3);
  bool ok = false;
  int zone = zoneText.toInt(&ok, 10);
  if (!ok) zone = zoneText.toInt(&ok, 16);
  if (!ok || zone > kMaxBusZone) zone = 0;
  return ReplaceContactIdZone(message, zone);
}

QString BusLostText(int address) { return address4(address) + QStringLiteral("18130701001"); }
QString BusRestoreText(int address) { return address4(address) + QStringLiteral("18330701001"); }
QString BusRefusedText(int address) { return address4(address) + QStringLiteral("18390001001"); }
