/*
 * Assembles DC-09 frames from a header and content, sealed or in clear, and derives the receiver's
 * ACK, DUH and NAK replies from a received header.
 */
#include "gathex/dc09/dc09build.h"

#include "gathex/dc09/dc09content.h"

bool BuildDc09Frame(const TDc09Outgoing& m, const TDc09Key& key, QByteArray* frame, QString* error,
                    const std::function<char()>& padChar) {
  QByteArray payload;
  if (m.header.encrypted) {
    // Sealed content carries no account; it is encrypted and hex-encoded by Dc09Seal.
    if (!Dc09Seal(key, Dc09SealedContent(m.data, m.extended, m.timestamp), &payload, error, padChar)) return false;
  } else {
    payload = Dc09ClearContent(m.header.account, m.data, m.extended, m.timestamp);
  }
  *frame = WrapDc09Frame(Dc09HeaderText(m.header) + "[" + payload);
  return true;
}

QByteArray Dc09AckFrame(const TDc09Header& message, const TDc09Key& key, const QDateTime& nowUtc) {
  TDc09Outgoing ack;
  ack.header = message;
  ack.header.tokenText = "ACK";
  ack.header.token = TDc09Token::Ack;
  ack.header.accountAsA = false;
  ack.header.encrypted = message.encrypted && key.valid();
  // Only an encrypted ACK carries the receiver's time.
  if (ack.header.encrypted) ack.timestamp = nowUtc;
  QByteArray frame;
  // If sealing fails, the ACK is rebuilt in clear and without a timestamp.
  if (BuildDc09Frame(ack, key, &frame)) return frame;
  ack.header.encrypted = false;
  ack.timestamp.reset();
  BuildDc09Frame(ack, key, &frame);
  return frame;
}

QByteArray Dc09DuhFrame(const TDc09Header& message) {
  TDc09Outgoing duh;
  duh.header = message;
  duh.header.tokenText = "DUH";
  duh.header.token = TDc09Token::Duh;
  duh.header.encrypted = false;
  duh.header.accountAsA = false;
  // An empty account gets "000" so the header still has an account field.
  if (duh.header.account.isEmpty()) duh.header.account = "000";
  QByteArray frame;
  BuildDc09Frame(duh, TDc09Key(), &frame);
  return frame;
}

QByteArray Dc09NakFrame(const QDateTime& nowUtc) {
  // A fixed header with zeroed fields and empty data, followed by the receiver's time.
  return WrapDc09Frame("\"NAK\"0000R0L0A0[]" + Dc09TimestampText(nowUtc));
}
