#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "gathex/dc09/dc09cipher.h"
#include "gathex/dc09/dc09frame.h"

// Whole frames, as a panel sends them and as the receiver answers.

struct TDc09Outgoing {
  TDc09Header header;               // header.encrypted: the content is sealed with the key
  QByteArray data;                  // "1131 01 015", "Nri1/BA01", empty for NULL
  QList<QByteArray> extended;       // "X030E12.34", ...
  std::optional<QDateTime> timestamp;
};

// The frame, LF to CR; false when the content cannot be encrypted (no valid key).
bool BuildDc09Frame(const TDc09Outgoing& message, const TDc09Key& key, QByteArray* frame,
                    QString* error = nullptr, const std::function<char()>& padChar = {});

// "ACK" with the message's sequence number, prefixes and account; encrypted ("*ACK", the
// receiver's time inside) when the message was encrypted and its key is known.
QByteArray Dc09AckFrame(const TDc09Header& message, const TDc09Key& key, const QDateTime& nowUtc);
// "DUH": the message is not understood or not taken (unknown account or token); never encrypted.
QByteArray Dc09DuhFrame(const TDc09Header& message);
// "NAK" with the receiver's time: bad CRC, bad length, timestamp outside the window.
QByteArray Dc09NakFrame(const QDateTime& nowUtc);
