#pragma once
#include <QByteArray>
#include <QString>

// One DC-09 frame: LF, CRC (4 hex), "0" + length (3 hex), then the body from the quoted token to
// the end of the data, CR. The body's header is token, sequence number, optional receiver
// number ("R" + hex), line prefix ("L" + hex) and account ("#" + hex; "A" + hex in a NAK), and
// "[" opens the payload: the data in clear, or the hexadecimal cipher text when the token starts
// with "*".

enum class TDc09Token { SiaDcs, AdmCid, Null, Ack, Nak, Duh, Unknown };

struct TDc09Header {
  QByteArray tokenText;     // between the quotes, without the "*"
  TDc09Token token = TDc09Token::Unknown;
  bool encrypted = false;
  int sequence = 0;         // 0..9999
  bool hasReceiver = false;
  int receiver = 0;         // the "R" number (hexadecimal in the frame)
  int line = 0;             // the "L" number (hexadecimal in the frame); 0 when absent
  QByteArray account;       // upper-case hexadecimal digits
  bool accountAsA = false;  // written "A" + digits (a NAK's "A0") instead of "#" + digits
};

struct TDc09Frame {
  TDc09Header header;
  QByteArray body;     // from the opening quote to before CR
  QByteArray payload;  // everything after "["
};

enum class TDc09FrameError {
  None,
  Truncated,  // too short, or CRC and length fields are not hexadecimal
  TooLong,
  BadLength,  // the length field does not match the body
  BadCrc,
  BadHeader,  // CRC and length fine, but token, sequence, prefixes or account do not read
};

struct TDc09FrameResult {
  TDc09FrameError error = TDc09FrameError::None;
  QString text;       // why, for the log
  TDc09Frame frame;   // as far as it was read (a BadHeader frame keeps what came before the fault)
  bool ok() const { return error == TDc09FrameError::None; }
};

// Reads a frame. A leading LF and a trailing CR are optional; bytes before the last LF (line
// noise, a previous broken frame) are skipped.
TDc09FrameResult ParseDc09Frame(const QByteArray& bytes);

// LF + CRC + "0" + length + body + CR. The body must be shorter than 4096 bytes.
QByteArray WrapDc09Frame(const QByteArray& body);

// The header as it is written: "\"*SIA-DCS\"0001R1L2#1234" (no "[").
QByteArray Dc09HeaderText(const TDc09Header& header);

TDc09Token Dc09TokenOf(const QByteArray& text);
QByteArray Dc09TokenText(TDc09Token token);
