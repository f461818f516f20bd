/*
 * Decides what a DC-09 frame means for one account and turns the result into things to store.
 * ReadDc09Message decrypts the payload when needed, parses the content and checks the timestamp of
 * encrypted messages. It returns either a refusal (NAK or DUH with a reason) or an Ack reading
 * with a digest and clear text. Dc09Items, Dc09EventTime and Dc09ExtendedNote then read that Ack
 * reading without using the database.
 */
#include "gathex/dc09/dc09reading.h"

#include <QCryptographicHash>

#include "gathex/dc09/dc09limits.h"

namespace {

TDc09Reading refuse(TDc09Answer answer, const QString& reason) {
  TDc09Reading r;
  r.answer = answer;
  r.reason = reason;
  return r;
}

// SHA-1, as hex, over the token text, the data and each extended block, joined by newlines.
// Sequence, receiver, account and timestamp are not included, which is why the repeat check pairs
// the digest with the sequence number.
QByteArray digestOf(const TDc09Frame& frame, const TDc09Content& c) {
  QCryptographicHash h(QCryptographicHash::Sha1);
  h.addData(frame.header.tokenText);
  h.addData("\n");
  h.addData(c.data);
  for (const QByteArray& e : c.extended) {
    h.addData("\n");
    h.addData(e);
  }
  return h.result().toHex();
}

// Rebuilds the message in clear: the written header, then the data and each extended block in
// brackets.
QString clearText(const TDc09Frame& frame, const TDc09Content& c) {
  QByteArray t = Dc09HeaderText(frame.header) + "[" + c.data + "]";
  for (const QByteArray& e : c.extended) t += "[" + e + "]";
  return QString::fromLatin1(t);
}

}  // namespace

TDc09Reading ReadDc09Message(const TDc09Frame& frame, const TDc09AccountCrypto& account, const QDateTime& nowUtc) {
  const TDc09Token token = frame.header.token;
  if (token != TDc09Token::SiaDcs && token != TDc09Token::AdmCid && token != TDc09Token::Null)
    return refuse(TDc09Answer::Duh, QStringLiteral("token \"%1\" not taken").arg(QString::fromLatin1(frame.header.tokenText)));
  TDc09Reading r;
  QString why;
  if (frame.header.encrypted) {
    if (!account.key.valid()) return refuse(TDc09Answer::Duh, QStringLiteral("encrypted message, but the account has no key"));
    QByteArray clear;
    if (!Dc09Open(account.key, frame.payload, &clear, &why))
      return refuse(TDc09Answer::Duh, QStringLiteral("cannot decrypt: ") + why);
    // Only the right key gives readable text; anything else is refused, never stored.
    if (!ParseDc09Content(clear, &r.content, &why))
      return refuse(TDc09Answer::Duh, QStringLiteral("decrypted text does not read (wrong key?): ") + why);
    // An encrypted message must carry a timestamp; a missing one is answered NAK.
    if (!r.content.timestamp) return refuse(TDc09Answer::Nak, QStringLiteral("encrypted message without timestamp"));
    // ahead is positive when the sender's clock is ahead. A timestamp 25 s ahead exceeds
    // kDc09AheadSec (20) and is answered NAK, while one 30 s behind gives -30, which is inside
    // -kDc09BehindSec (-40), and passes.
    const qint64 ahead = nowUtc.secsTo(*r.content.timestamp);
    if (ahead > kDc09AheadSec || ahead < -kDc09BehindSec)
      return refuse(TDc09Answer::Nak, QStringLiteral("timestamp %1 s from the receiver's clock").arg(ahead));
  } else {
    // A plain frame is refused on an account that requires encryption, before its content is read.
    if (account.encryptionRequired)
      return refuse(TDc09Answer::Duh, QStringLiteral("the account takes encrypted messages only"));
    if (!ParseDc09Content(frame.payload, &r.content, &why)) {
      // Sent in clear with a good CRC, only not in a form we read: kept as it came.
      r.undecodable = true;
      r.reason = QStringLiteral("content does not read: ") + why;
      r.content = TDc09Content();
      // The raw payload becomes the data, so the digest and the stored text still cover the whole
      // message; the answer stays Ack.
      r.content.data = frame.payload;
      r.text = QString::fromLatin1(Dc09HeaderText(frame.header) + "[" + frame.payload);
      r.digest = digestOf(frame, r.content);
      return r;
    }
  }
  r.digest = digestOf(frame, r.content);
  r.text = clearText(frame, r.content);
  return r;
}

QList<TDc09Item> Dc09Items(const TDc09Frame& frame, const TDc09Reading& reading) {
  QList<TDc09Item> items;
  // Refused readings and NULL messages yield no items.
  if (reading.answer != TDc09Answer::Ack || frame.header.token == TDc09Token::Null) return items;
  TDc09Item undecoded;
  // A plain message whose content did not read becomes a single Undecoded item, as does data
  // rejected by the ADM-CID or SIA-DCS parser below.
  if (reading.undecodable) return {undecoded};
  if (frame.header.token == TDc09Token::AdmCid) {
    const std::optional<TDc09CidEvent> e = ParseAdmCidData(reading.content.data);
    if (!e) return {undecoded};
    TDc09Item item;
    item.kind = TDc09Item::Kind::ContactId;
    item.cid = *e;
    return {item};
  }
  QList<TDc09SiaEvent> events;
  if (!ParseSiaDcsData(reading.content.data, &events)) return {undecoded};
  for (const TDc09SiaEvent& e : events) {
    TDc09Item item;
    item.kind = TDc09Item::Kind::Sia;
    item.sia = e;
    items.append(item);
  }
  return items;
}

QDateTime Dc09EventTime(const TDc09Reading& reading, const QDateTime& now) {
  for (const QByteArray& e : reading.content.extended) {
    // H blocks are tried in order. The first whose text, after an optional '_', parses as a time
    // wins, and one that does not parse falls through to the next.
    if (!e.startsWith('H')) continue;
    QByteArray t = e.mid(1);
    if (t.startsWith('_')) t.remove(0, 1);
    if (const std::optional<QDateTime> at = ParseDc09Time(t)) return at->toLocalTime();
  }
  if (reading.content.timestamp) return reading.content.timestamp->toLocalTime();
  // now is returned as given, without conversion to local time.
  return now;
}

QString Dc09ExtendedNote(const TDc09Reading& reading) {
  QString note;
  // Every block except H blocks is re-bracketed in order; for example, blocks X1, H…, Y2 give
  // "[X1][Y2]".
  for (const QByteArray& e : reading.content.extended)
    if (!e.startsWith('H')) note += QLatin1Char('[') + QString::fromLatin1(e) + QLatin1Char(']');
  return note;
}
