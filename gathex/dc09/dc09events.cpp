/*
 * Decodes the data field of DC-09 messages in two formats. ParseAdmCidData reads a fixed
 * nine-digit ADM-CID field into one event; ParseSiaDcsData walks "/"-separated SIA-DCS blocks into
 * a list of events. Area and user set by modifiers carry over to later codes in the same message.
 */
#include "gathex/dc09/dc09events.h"

#include "gathex/dc09/dc09limits.h"

namespace {

bool digitsOnly(const QByteArray& t) {
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return !t.isEmpty();
}

bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool letter(char c) { return lower(c) || upper(c); }

bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

// A block without its "^...^" description.
QByteArray withoutDescription(const QByteArray& block) {
  // Carets toggle skipping: "BA01^Front door^" becomes "BA01"; an unclosed caret drops the rest of
  // the block.
  QByteArray out;
  bool inside = false;
  for (char c : block) {
    if (c == '^') inside = !inside;
    else if (!inside) out += c;
  }
  return out;
}

}  // namespace

std::optional<TDc09CidEvent> ParseAdmCidData(const QByteArray& data) {
  QByteArray t = data;
  // Example "1131 01 015" becomes "113101015": qualifier 1, event 131, partition 1, zone 15.
  t.replace(' ', "");
  if (t.size() != 9 || !digitsOnly(t)) return std::nullopt;
  TDc09CidEvent e;
  e.qualifier = t.at(0) - '0';
  // Only qualifiers 1, 3 and 6 are accepted.
  if (e.qualifier != 1 && e.qualifier != 3 && e.qualifier != 6) return std::nullopt;
  e.event = t.mid(1, 3).toInt();
  e.partition = t.mid(4, 2).toInt();
  e.zone = t.mid(6, 3).toInt();
  return e;
}

bool ParseSiaDcsData(const QByteArray& data, QList<TDc09SiaEvent>* out, QString* error) {
  out->clear();
  QByteArray text = data;
  // "N" marks a new event; the codes follow (directly or after a modifier).
  if (text.size() >= 3 && text.at(0) == 'N' && letter(text.at(1))) text.remove(0, 1);
  // Both carry across blocks; user stays −1 until an "id" modifier is read.
  int partition = 0;
  int user = -1;
  for (const QByteArray& rawBlock : text.split('/')) {
    const QByteArray block = withoutDescription(rawBlock);
    qsizetype at = 0;
    while (at < block.size()) {
      // Every item begins with two letters; a lone letter or a leading digit fails the whole
      // message.
      if (at + 1 >= block.size() || !letter(block.at(at)) || !letter(block.at(at + 1)))
        return fail(error, QStringLiteral("block \"%1\" does not read").arg(QString::fromLatin1(rawBlock)));
      const QByteArray code = block.mid(at, 2);
      at += 2;
      qsizetype valueEnd = at;
      // A lower-case pair is a modifier whose value runs to the next letter; "ri" sets the area,
      // "id" the user, and others are skipped.
      if (lower(code.at(0)) && lower(code.at(1))) {
        while (valueEnd < block.size() && !letter(block.at(valueEnd))) ++valueEnd;
        const QByteArray value = block.mid(at, valueEnd - at);
        at = valueEnd;
        if (code == "ri") {
          if (!digitsOnly(value) || value.size() > 6)
            return fail(error, QStringLiteral("area \"%1\" is not a number").arg(QString::fromLatin1(value)));
          partition = value.toInt();
        } else if (code == "id" && digitsOnly(value) && value.size() <= 6) {
          user = value.toInt();
        }
        continue;
      }
      if (!upper(code.at(0)) || !upper(code.at(1)))
        return fail(error, QStringLiteral("code \"%1\" does not read").arg(QString::fromLatin1(code)));
      while (valueEnd < block.size() && block.at(valueEnd) >= '0' && block.at(valueEnd) <= '9') ++valueEnd;
      const QByteArray number = block.mid(at, valueEnd - at);
      at = valueEnd;
      if (number.size() > 6) return fail(error, QStringLiteral("number of \"%1\" too long").arg(QString::fromLatin1(code)));
      if (out->size() >= kDc09MaxEventsPerMessage) return fail(error, QStringLiteral("too many events in one message"));
      TDc09SiaEvent e;
      e.code = code;
      e.partition = partition;
      // Without digits the zone is the last user: "id5BR" gives BR with zone 5.
      e.zone = number.isEmpty() ? user : number.toInt();
      // The raw block keeps its description for the caller.
      e.block = rawBlock;
      out->append(e);
    }
  }
  // A message holding only modifiers has no event and fails.
  if (out->isEmpty()) return fail(error, QStringLiteral("no event code"));
  return true;
}
