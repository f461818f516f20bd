/*
 * Reads and writes DC-09 frames. ParseDc09Frame first checks the outer layer: only the last line
 * counts, then its size, the CRC field and the length field. It then walks the quoted header from
 * left to right with a single cursor and fills the header as it goes, so a failing result keeps
 * what was read before the fault. Dc09HeaderText and WrapDc09Frame do the reverse when building
 * answers, and the token helpers map the six known token texts to the enum and back.
 */
#include "gathex/dc09/dc09frame.h"

#include "gathex/dc09/dc09crc.h"
#include "gathex/dc09/dc09limits.h"

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allHex(const QByteArray& text) {
  for (char c : text)
    if (!isHex(c)) return false;
  return !text.isEmpty();
}

// Hexadecimal digits from `at` on, at most maxDigits; their count (0 when none).
int hexRun(const QByteArray& text, int at, int maxDigits) {
  int n = 0;
  while (at + n < text.size() && isHex(text.at(at + n)) && n <= maxDigits) ++n;
  return n;
}

}  // namespace

TDc09Token Dc09TokenOf(const QByteArray& text) {
  if (text == "SIA-DCS") return TDc09Token::SiaDcs;
  if (text == "ADM-CID") return TDc09Token::AdmCid;
  if (text == "NULL") return TDc09Token::Null;
  if (text == "ACK") return TDc09Token::Ack;
  if (text == "NAK") return TDc09Token::Nak;
  if (text == "DUH") return TDc09Token::Duh;
  return TDc09Token::Unknown;
}

QByteArray Dc09TokenText(TDc09Token token) {
  switch (token) {
    case TDc09Token::SiaDcs: return "SIA-DCS";
    case TDc09Token::AdmCid: return "ADM-CID";
    case TDc09Token::Null: return "NULL";
    case TDc09Token::Ack: return "ACK";
    case TDc09Token::Nak: return "NAK";
    case TDc09Token::Duh: return "DUH";
    case TDc09Token::Unknown: break;
  }
  return {};
}

TDc09FrameResult ParseDc09Frame(const QByteArray& bytes) {
  TDc09FrameResult r;
  auto fail = [&r](TDc09FrameError e, const char* why) {
    r.error = e;
    r.text = QString::fromLatin1(why);
    return r;
  };
  QByteArray text = bytes;
  // Only the text after the last LF counts, so noise or a broken frame earlier in the buffer is
  // dropped; with no LF, the whole buffer is the frame.
  const qsizetype lf = text.lastIndexOf('\n');
  if (lf >= 0) text = text.mid(lf + 1);
  if (text.endsWith('\r')) text.chop(1);
  // The size cap is checked before anything else, so an oversized buffer fails as TooLong even if
  // it is also malformed. Nine bytes is the least that holds the CRC, the length field and one
  // body byte.
  if (text.size() > kDc09MaxFrameBytes) return fail(TDc09FrameError::TooLong, "frame too long");
  if (text.size() < 9) return fail(TDc09FrameError::Truncated, "frame too short");
  const QByteArray crcText = text.left(4);
  const QByteArray lengthText = text.mid(4, 4);
  // The length field is four hex digits starting with '0', and the other three give the body size;
  // for example, a 42-byte body gives "002A".
  if (!allHex(crcText) || !allHex(lengthText) || lengthText.at(0) != '0')
    return fail(TDc09FrameError::Truncated, "CRC or length field is not hexadecimal");
  const QByteArray body = text.mid(8);
  // Set before the checks below, so a BadLength or BadCrc result still carries the body.
  r.frame.body = body;
  if (lengthText.mid(1).toInt(nullptr, 16) != body.size()) return fail(TDc09FrameError::BadLength, "length does not match");
  // The received CRC is compared upper-cased, so lower-case CRC digits from a peer are accepted.
  if (crcText.toUpper() != Dc09CrcText(body)) return fail(TDc09FrameError::BadCrc, "CRC does not match");

  TDc09Header& h = r.frame.header;
  if (body.at(0) != '"') return fail(TDc09FrameError::BadHeader, "no opening quote");
  const qsizetype close = body.indexOf('"', 1);
  // The closing quote must be within the first 12 bytes, which limits the token, with its optional
  // '*', to 11 characters.
  if (close < 0 || close > 12) return fail(TDc09FrameError::BadHeader, "no token");
  QByteArray token = body.mid(1, close - 1);
  // A leading '*' marks an encrypted payload; the token text and the enum are kept without it.
  if (token.startsWith('*')) {
    h.encrypted = true;
    token.remove(0, 1);
  }
  h.tokenText = token;
  h.token = Dc09TokenOf(token);
  int at = static_cast<int>(close) + 1;
  if (body.size() < at + 4) return fail(TDc09FrameError::BadHeader, "no sequence number");
  for (int i = 0; i < 4; ++i)
    if (!isDigit(body.at(at + i))) return fail(TDc09FrameError::BadHeader, "sequence number is not 4 digits");
  // Exactly four decimal digits were checked above, so the sequence is always 0..9999.
  h.sequence = body.mid(at, 4).toInt();
  at += 4;
  // A NAK names no account: "R0L0A0", where the "A" would otherwise read as a digit of the line.
  if (body.mid(at, 7) == "R0L0A0[") {
    h.hasReceiver = true;
    h.accountAsA = true;
    h.account = "0";
    r.frame.payload = body.mid(at + 7);
    return r;
  }
  // Receiver and line are each optional; when 'L' is absent, the line stays 0.
  if (at < body.size() && body.at(at) == 'R') {
    const int n = hexRun(body, at + 1, kDc09MaxPrefixDigits);
    if (n < 1 || n > kDc09MaxPrefixDigits) return fail(TDc09FrameError::BadHeader, "bad receiver number");
    h.hasReceiver = true;
    h.receiver = body.mid(at + 1, n).toInt(nullptr, 16);
    at += 1 + n;
  }
  if (at < body.size() && body.at(at) == 'L') {
    const int n = hexRun(body, at + 1, kDc09MaxPrefixDigits);
    if (n < 1 || n > kDc09MaxPrefixDigits) return fail(TDc09FrameError::BadHeader, "bad line prefix");
    h.line = body.mid(at + 1, n).toInt(nullptr, 16);
    at += 1 + n;
  }
  // '#' is the usual account marker and 'A' the other one; anything else, or the end of the body,
  // means there is no account.
  if (at >= body.size() || (body.at(at) != '#' && body.at(at) != 'A'))
    return fail(TDc09FrameError::BadHeader, "no account");
  h.accountAsA = body.at(at) == 'A';
  const int n = hexRun(body, at + 1, kDc09MaxAccountDigits);
  // An "A" account needs one digit and a "#" account at least three; either may have at most 16,
  // and a hexRun result of 17 is how a longer one is caught.
  if (n > kDc09MaxAccountDigits || (!h.accountAsA && n < kDc09MinAccountDigits) || n < 1)
    return fail(TDc09FrameError::BadHeader, "bad account number");
  h.account = body.mid(at + 1, n).toUpper();
  at += 1 + n;
  // Everything after '[' is kept unparsed as the payload, including the closing bracket and any
  // extended blocks.
  if (at >= body.size() || body.at(at) != '[') return fail(TDc09FrameError::BadHeader, "no data field");
  r.frame.payload = body.mid(at + 1);
  return r;
}

QByteArray WrapDc09Frame(const QByteArray& body) {
  // The length goes after the fixed '0' in upper-case hex, padded to three digits; a 42-byte body
  // gives "002A". The CRC covers the body alone.
  return "\n" + Dc09CrcText(body) + "0" + QByteArray::number(body.size(), 16).toUpper().rightJustified(3, '0') +
         body + "\r";
}

QByteArray Dc09HeaderText(const TDc09Header& h) {
  QByteArray t = "\"" + QByteArray(h.encrypted ? "*" : "") + h.tokenText + "\"" +
                 QByteArray::number(h.sequence).rightJustified(4, '0');
  // Inverse of the header parse: the sequence is padded to four digits and R is written only when
  // hasReceiver is set. L is always written, so a header parsed without L comes back with "L0".
  if (h.hasReceiver) t += "R" + QByteArray::number(h.receiver, 16).toUpper();
  t += "L" + QByteArray::number(h.line, 16).toUpper();
  t += (h.accountAsA ? "A" : "#") + h.account;
  return t;
}
