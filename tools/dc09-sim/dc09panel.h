#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "gathex/dc09/dc09build.h"
#include "gathex/dc09/dc09cipher.h"

// A simulated DC-09 panel (or communicator): it numbers its messages, encrypts them when it has
// a key, and can be told to send them broken: a wrong key, a bad CRC or length, an old or missing
// timestamp, or a repeat of a message it sent before.
struct TDc09PanelSpec {
  QByteArray account = "1234";
  bool hasReceiver = false;
  int receiver = 0;
  int line = 0;
  QString keyHex;              // 32, 48 or 64 hex digits; empty: messages in clear
};

// How one message is to be spoilt.
struct TDc09Fault {
  bool badCrc = false;
  bool badLength = false;
  QString wrongKeyHex;          // encrypted with this key instead of the panel's
  int clockOffsetSec = 0;       // timestamp this far from the panel's clock
  bool noTimestamp = false;
  bool clear = false;           // sent in clear although the panel has a key
};

class TDc09Panel {
 public:
  explicit TDc09Panel(TDc09PanelSpec spec);

  // A new message (the next sequence number, 1..9999): "ADM-CID" data "1131 01 015", "SIA-DCS"
  // data "Nri1/BA01", "NULL" with empty data; extended blocks without brackets.
  QByteArray message(const QByteArray& token, const QByteArray& data, const QList<QByteArray>& extended = {},
                     const TDc09Fault& fault = {});
  QByteArray contactId(int qualifier, int event, int partition, int zone, const TDc09Fault& fault = {});
  QByteArray sia(const QByteArray& data, const TDc09Fault& fault = {});
  QByteArray supervision(const TDc09Fault& fault = {});
  // The last message again, under its own sequence number, with a fresh timestamp (as a panel
  // repeats a message it has no answer to).
  QByteArray repeat(const TDc09Fault& fault = {});

  int lastSequence() const { return m_sequence; }
  void setSequence(int next) { m_sequence = next - 1; }
  const TDc09PanelSpec& spec() const { return m_spec; }
  TDc09Key key() const { return m_key; }
  // The panel's clock (UTC); empty: the system clock.
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

 private:
  QByteArray build(const TDc09Fault& fault);

  TDc09PanelSpec m_spec;
  TDc09Key m_key;
  int m_sequence = 0;
  QByteArray m_token, m_data;
  QList<QByteArray> m_extended;
  std::function<QDateTime()> m_clock;
};

// An answer as the panel reads it.
struct TDc09Reply {
  bool valid = false;           // a frame with a good CRC and length
  QByteArray token;             // "ACK", "NAK", "DUH"
  bool encrypted = false;
  bool decrypted = false;       // an encrypted answer opened with the panel's key
  int sequence = -1;
  QByteArray account;
  std::optional<QDateTime> timestamp;  // UTC
  QByteArray raw;
};
TDc09Reply ReadDc09Reply(const QByteArray& frame, const TDc09Key& key);
