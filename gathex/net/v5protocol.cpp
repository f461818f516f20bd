/*
 * Parses and builds the texts of the terminal protocol as stateless free functions. They cover
 * version replies, object codes, pointer fields, line kinds in GPRS mode, single event messages
 * with their XOR checksum and acknowledgements, and partition replies. The connection passes raw
 * reply text in and sends the built byte strings back, each of which ends in CR.
 */
#include "gathex/net/v5protocol.h"

#include "shared/db/dbcodes.h"

const char* const kNack = "+NACK\r";

namespace {

// Empty text is not all digits, so a missing field makes the whole version reply invalid.
bool allDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!c.isDigit()) return false;
  return true;
}

// Trims before converting, so a padded field such as " 7" gives 7. Negative or unparsable text
// gives 0.
int numberOr0(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  return ok && v >= 0 ? v : 0;
}

}  // namespace

TTerminalVersion ParseTerminalVersion(const QString& reply) {
  TTerminalVersion v;
  const QString r = reply.trimmed();
  const int space = r.indexOf(' ');
  const int dot = r.indexOf('.');
  // Example: "X 01.003.032" gives type "01" after the space, major "003" after the first dot and
  // build "032" from the end, so version 1.3.32. A reply with no space or no dot gives all zeros.
  if (space < 0 || dot < 0 || r.size() < 3) return v;
  const QString type = r.mid(space + 1, 2);
  const QString major = r.mid(dot + 1, 3);
  const QString build = r.right(3);
  if (!allDigits(type.trimmed()) || !allDigits(major.trimmed()) || !allDigits(build.trimmed()))
    return v;
  v.type = numberOr0(type);
  v.major = numberOr0(major);
  v.build = numberOr0(build);
  return v;
}

bool HasNewFeatures(const TTerminalVersion& v, bool forced) {
  if (forced) return true;
  // Any one listed combination qualifies, and build works as a lower bound. For example, 1.3.32
  // and 1.3.40 qualify, while 1.3.31 does not.
  return (v.type == 1 && v.major == 3 && v.build >= 32) ||
         (v.type == 10 && v.major >= 0 && v.build >= 7) ||
         (v.type == 14 && v.major == 10 && v.build >= 4) ||
         (v.type == 9 && v.major == 0 && v.build >= 16);
}

bool EntryDelayEnabled(const TTerminalVersion& v) {
  // Type 9 needs a build above 0. Types 11 and 14 qualify with the listed major at any build.
  return (v.type == 9 && v.major == 0 && v.build > 0) || (v.type == 11 && v.major == 6) ||
         (v.type == 14 && v.major == 10);
}

bool IsVistrelLan(const TTerminalVersion& v) {
  return v.type == 10 && v.major == 0 && v.build > 27;
}

std::optional<int> ParseObjectCode(const QString& reply) {
  // Only the first four characters count, so "0123xyz" gives 123.
  const QString code = reply.trimmed().left(4);
  if (code.isEmpty()) return std::nullopt;
  bool ok = false;
  // Decimal is tried first. "1234" gives 1234, while "12AB" fails as decimal and becomes 0x12AB +
  // 10000 = 14779.
  const int dec = code.toInt(&ok, 10);
  if (ok) return dec;
  // Only plain hexadecimal digits: toInt would also take a sign or "0x".
  for (QChar c : code)
    if (!QStringLiteral("0123456789abcdefABCDEF").contains(c)) return std::nullopt;
  const int hex = code.toInt(&ok, 16);
  if (ok) return hex + 10000;
  return std::nullopt;
}

bool TerminalObjectCodeAccepted(std::optional<int> objectId) {
  // Needs a value that is non-negative, not kServerObjectId, and at most kMaxObjectId.
  return objectId && *objectId >= 0 && *objectId != kServerObjectId && *objectId <= kMaxObjectId;
}

QString ObjectLogFolder(int objectId) {
  // Reverses the +10000 of ParseObjectCode: 14779 gives "12AB_14779". Ids of 10000 and below are
  // zero-padded decimal, so 42 gives "0042".
  if (objectId > 10000) return Hex4(objectId - 10000) + "_" + QString::number(objectId);
  return QString::asprintf("%.4d", objectId);
}

bool IsContactIdText(const QString& cid) {
  if (cid.size() != 16) return false;
  for (QChar c : cid)
    if (!QStringLiteral("0123456789abcdefABCDEF").contains(c)) return false;
  // The comparison ignores case, so sixteen lowercase "f" are refused as well.
  return cid.compare(QString(16, 'F'), Qt::CaseInsensitive) != 0;
}

// Takes the characters at zero-based positions 6 to 9.
QString ContactIdKind(const QString& cid) { return cid.mid(6, 4); }

TV5MessageKind ClassifyV5Line(const QByteArray& line) {
  QByteArray l = line;
  while (l.endsWith('\r') || l.endsWith('\n')) l.chop(1);
  // The order of the tests decides the kind. A packed line that contains "TIME" is still Packed.
  // Only the "LEVEL" test ignores case. Any other line longer than 52 characters is taken as a
  // single event.
  if (l.contains("PACK")) return TV5MessageKind::Packed;
  if (l == "A") return TV5MessageKind::KeepAlive;
  if (l.contains("TIME")) return TV5MessageKind::TimeRequest;
  if (l.toUpper().contains("LEVEL")) return TV5MessageKind::Level;
  if (l.size() > 52) return TV5MessageKind::Single;
  return TV5MessageKind::Other;
}

QByteArray SingleEventOf(const QByteArray& line) {
  const int at = line.indexOf("Ev");
  // Needs 53 characters from "Ev" onward; a shorter remainder gives empty.
  if (at < 0 || line.size() - at < 53) return {};
  return line.mid(at, 53);
}

QByteArray SingleEventPayload(const QByteArray& message) {
  const int at = message.indexOf(": ");
  if (at < 0) return {};
  return message.mid(at + 2);
}

QByteArray XorChecksumText(const QByteArray& data) {
  unsigned char x = 0;
  for (char c : data) x ^= static_cast<unsigned char>(c);
  // For example, a total XOR of 0x0A gives "a", which is padded to "0a" and upper-cased to "0A".
  return QByteArray::number(x, 16).rightJustified(2, '0').toUpper();
}

bool SingleEventChecksumOk(const QByteArray& payload) {
  // Needs at least one character in front of the two checksum digits. The given digits are
  // upper-cased, so lowercase hex matches too.
  if (payload.size() < 3) return false;
  const QByteArray given = payload.right(2).toUpper();
  return given == XorChecksumText(payload.left(payload.size() - 2));
}

QString SingleEventContactId(const QByteArray& payload) {
  // Takes 16 characters from zero-based offset 18.
  return QString::fromLatin1(payload.mid(18, 16));
}

std::optional<QDateTime> SingleEventTime(const QByteArray& payload) {
  // Joins the two fields on either side of the separator at offset 8 into the text "HH:mm:ss
  // dd/MM/yy".
  const QString text = QString::fromLatin1(payload.mid(0, 8) + " " + payload.mid(9, 8));
  QDateTime t = QDateTime::fromString(text, "HH:mm:ss dd/MM/yy");
  if (!t.isValid()) return std::nullopt;
  // A two-digit year may parse into the 1900s, so those dates are moved on by one century.
  if (t.date().year() < 2000) t = t.addYears(100);
  return t;
}

QByteArray SingleEventAck(const QByteArray& payload) {
  // A payload shorter than 10 characters gives no id, so the acknowledgement carries only its last
  // two characters.
  const QByteArray id = payload.size() >= 10 ? payload.mid(payload.size() - 10, 8) : QByteArray();
  return "+ACK" + id + payload.right(2) + "\r";
}

std::optional<int> V5PointerField(const QString& reply, QChar letter) {
  auto hexDigit = [](QChar c) { return c.isDigit() || (c.toUpper() >= 'A' && c.toUpper() <= 'F'); };
  // Each occurrence of the letter is tried in turn, and the first one that starts a field decides,
  // even when its digits are bad. For example, "\rS000C C0014\r" with 'C' skips the C at index 5
  // because a '0' stands before it, and takes the C at index 7, giving 0x0014 = 20.
  for (int i = reply.indexOf(letter); i >= 0; i = reply.indexOf(letter, i + 1)) {
    if (i > 0 && reply.at(i - 1).isLetterOrNumber()) continue;  // inside a field, not its letter
    const QString digits = reply.mid(i + 1, 4);
    bool ok = digits.size() == 4;
    for (QChar c : digits) ok = ok && hexDigit(c);
    if (!ok) return std::nullopt;
    return digits.toInt(nullptr, 16);
  }
  return std::nullopt;
}

// Hex4 keeps only the low 16 bits of the sequence.
QByteArray PackedAck(int sequence) { return "+ACK" + Hex4(sequence).toLatin1() + "\r"; }

QByteArray TimeAnswer(const QDateTime& now) {
  return "+AS=" + now.toString("HH:mm:ss dd/MM/yy").toLatin1() + "\r";
}

QString Hex4(int value) {
  // Higher bits are dropped, so 0x12345 gives "2345".
  return QString::number(value & 0xFFFF, 16).rightJustified(4, '0').toUpper();
}

QString VisibleControls(const QByteArray& text) {
  QString out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c == 127) out += QString::asprintf("<0x%02X>", c);
    else out += QChar(c);
  }
  return out;
}

// Only the length of the secret is kept.
QString MaskedSecret(const QByteArray& text) { return QString(text.size(), QLatin1Char('*')); }

TPartitionReply ParsePartitionReply(const QByteArray& raw) {
  TPartitionReply r;
  QByteArray t = raw.trimmed();
  // Leading 'a' characters are removed one at a time with trimming in between, so "a a 1" leaves
  // "1".
  while (t.startsWith('a')) {
    t.remove(0, 1);
    t = t.trimmed();
    r.strippedA = true;
  }
  // A trailing 'a' goes only when it directly follows a CR or LF and the text is not exactly 53
  // characters long, the length SingleEventOf takes.
  while (t.endsWith('a') && t.size() != 53 && t.size() >= 2 &&
         (t.at(t.size() - 2) == '\r' || t.at(t.size() - 2) == '\n')) {
    t.chop(1);
    t = t.trimmed();
    r.strippedA = true;
  }
  // Line breaks inside the reply are dropped, so a reply that spans several lines becomes one
  // text.
  t.replace("\r", "").replace("\n", "");
  r.text = t;
  if (t.startsWith("EVENT:")) {
    r.isEvent = true;
    return r;
  }
  // Empty text is invalid, and so is any byte that is not a digit.
  r.valid = !t.isEmpty();
  for (char c : t)
    if (c < '0' || c > '9') r.valid = false;
  return r;
}
