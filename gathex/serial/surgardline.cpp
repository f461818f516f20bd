#include "gathex/serial/surgardline.h"

#include <QRegularExpression>

#include "gathex/intake/surgardtext.h"
#include "gathex/serial/serialtext.h"
#include "shared/text/cp1251.h"

namespace {

bool isHeartbeat(const QString& line) {
  return line == QStringLiteral("1011           @    ") ||
         line == QStringLiteral("1010           @    ");
}

bool isFourTwo(const QString& line) {
  if (line.size() != 20 && line.size() != 34) return false;
  if (line.at(0) != QLatin1Char('1')) return false;
  return line.mid(4, 6) == QStringLiteral("      ") && line.at(14) == QLatin1Char(' ') &&
         line.mid(16, 2) == QStringLiteral("  ");
}

bool isStatus(const QString& line) {
  return line.contains(QStringLiteral("NYN")) || line.contains(QStringLiteral("NYC")) ||
         line.contains(QStringLiteral("NLT")) || line.contains(QStringLiteral("NLR"));
}

}  // namespace

QString SurgardCallerNumber(const QByteArray& line) {
  const QString visible = VisibleText(line);
  if (visible.startsWith(QStringLiteral("Phone-\"<$??>---"))) return {};
  QString number = visible.mid(7, 12);
  if (number == QStringLiteral("Number prese")) return {};
  if (number.endsWith(QLatin1Char('<'))) number.chop(1);
  // A shorter number ends at its closing quote; whatever follows it is not part of it.
  const int quote = number.indexOf(QLatin1Char('"'));
  if (quote >= 0) number.truncate(quote);
  return number.trimmed();
}

TSurgardReceived ParseSurgardReceived(const QByteArray& data) {
  TSurgardReceived r;
  if (!data.endsWith(kSurgardDC4)) return r;  // NoLine
  QByteArray bytes = data.left(data.size() - 1);
  if (bytes.startsWith(kSurgardACK)) bytes.remove(0, 1);
  const QString text = cp1251::decode(bytes);

  if (text.startsWith(QStringLiteral("Phone-\""))) {
    r.kind = SurgardLineKind::Caller;
    r.line = text;
    r.callerGiven = true;
    r.caller = SurgardCallerNumber(bytes);
    return r;
  }
  if (isStatus(text)) {
    r.kind = SurgardLineKind::Status;
    r.line = text;
    return r;
  }
  const QString line = SurgardZerosFromA(text);
  r.line = line;
  r.raw = line;

  const bool withFields = line.size() >= 20 && line.startsWith(QLatin1Char('5')) &&
                          line.contains(QLatin1Char(','));
  if (line.size() != 20 && line.size() != 34 && !withFields) {
    r.kind = SurgardLineKind::WrongLength;
    return r;
  }
  if (isHeartbeat(line)) {
    r.kind = SurgardLineKind::Heartbeat;
    return r;
  }
  if (line.startsWith(QLatin1Char('5'))) {
    if (withFields) {
      const QStringList parts = line.split(QLatin1Char(','));
      r.raw = parts.at(0);
      r.callerGiven = true;
      r.caller = parts.size() > 2 ? parts.at(1) : QString();
    }
    r.contactId = SurgardLineToContactId(r.raw);
    if (r.contactId.size() == 15) {
      r.kind = SurgardLineKind::ContactId;
    } else {
      // The part before the comma is too short to be an event: stored as undecoded.
      r.kind = SurgardLineKind::Unknown;
      r.contactId = kUndecodedContactId;
    }
    return r;
  }
  if (isFourTwo(text)) {
    // The 4+2 table reads hexadecimal accounts and the letters "A".."F" of the code and zone,
    // so a 4+2 line keeps its letters: reading them as "0" would make those rows unreachable.
    r.line = text;
    r.raw = text;
    r.contactId = FourTwoLineToContactId(text);
    if (r.contactId.isEmpty()) {
      r.kind = SurgardLineKind::FourTwoUnknown;
      r.contactId = kUndecodedContactId;
    } else {
      r.kind = SurgardLineKind::FourTwo;
    }
    return r;
  }
  r.kind = SurgardLineKind::Unknown;
  r.contactId = kUndecodedContactId;
  return r;
}

QChar SurgardLineDigit(const QString& source) {
  const int at = source.indexOf(QStringLiteral("Com"), 0, Qt::CaseInsensitive);
  if (at < 0) return QLatin1Char('1');
  static const QRegularExpression digits(QStringLiteral("^\\s*([0-9]+)"));
  const auto m = digits.match(source.mid(at + 3));
  if (!m.hasMatch()) return QLatin1Char('1');
  bool ok = false;
  const int n = m.captured(1).toInt(&ok);
  if (!ok) return QLatin1Char('0');  // more digits than an int holds: above 34 all the same
  if (n <= 9) return QChar(u'0' + n);
  if (n <= 34) return QChar(u'A' + (n - 10));
  return QLatin1Char('0');
}

QString SurgardLineForPort(const QString& stored, const QString& source) {
  if (stored.size() < 3) return {};
  QString line = stored;
  if (line.size() >= 4)
    line[3] = SurgardLineDigit(source);
  return line;
}
