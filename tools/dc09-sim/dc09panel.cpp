/*
 * Builds DC-09 frames for one simulated panel. message() and its helpers advance the sequence
 * number and remember token, data and extended blocks; build() turns that state into a frame with
 * the panel's key and clock and then applies the requested faults, so repeat() resends the last
 * message under the same number. ReadDc09Reply parses an answer frame and opens it with a key when
 * it is encrypted.
 */
#include "tools/dc09-sim/dc09panel.h"

#include "gathex/dc09/dc09content.h"
#include "gathex/dc09/dc09frame.h"

TDc09Panel::TDc09Panel(TDc09PanelSpec spec) : m_spec(std::move(spec)) {
  m_key = TDc09Key::fromHex(m_spec.keyHex);
}

QByteArray TDc09Panel::message(const QByteArray& token, const QByteArray& data, const QList<QByteArray>& extended,
                               const TDc09Fault& fault) {
  // Wraps within 1..9999: 0 becomes 1, 9998 becomes 9999, and 9999 goes back to 1.
  m_sequence = m_sequence % 9999 + 1;
  m_token = token;
  m_data = data;
  m_extended = extended;
  return build(fault);
}

QByteArray TDc09Panel::contactId(int qualifier, int event, int partition, int zone, const TDc09Fault& fault) {
  // Qualifier, then event padded to three digits, partition to two and zone to three: 1, 131, 1,
  // 15 give "1131 01 015". Longer values are not cut.
  return message("ADM-CID", QByteArray::number(qualifier) + QByteArray::number(event).rightJustified(3, '0') + " " +
                                QByteArray::number(partition).rightJustified(2, '0') + " " +
                                QByteArray::number(zone).rightJustified(3, '0'),
                 {}, fault);
}

QByteArray TDc09Panel::sia(const QByteArray& data, const TDc09Fault& fault) {
  return message("SIA-DCS", data, {}, fault);
}

QByteArray TDc09Panel::supervision(const TDc09Fault& fault) { return message("NULL", {}, {}, fault); }

QByteArray TDc09Panel::repeat(const TDc09Fault& fault) { return build(fault); }

QByteArray TDc09Panel::build(const TDc09Fault& fault) {
  TDc09Outgoing m;
  m.header.tokenText = m_token;
  m.header.token = Dc09TokenOf(m_token);
  // A fault key replaces the panel's key; the frame is encrypted only with a valid key and no
  // clear fault, so a panel without a key sends in clear.
  const TDc09Key key = fault.wrongKeyHex.isEmpty() ? m_key : TDc09Key::fromHex(fault.wrongKeyHex);
  m.header.encrypted = key.valid() && !fault.clear;
  m.header.sequence = m_sequence;
  m.header.hasReceiver = m_spec.hasReceiver;
  m.header.receiver = m_spec.receiver;
  m.header.line = m_spec.line;
  m.header.account = m_spec.account;
  m.data = m_data;
  m.extended = m_extended;
  // An injected clock takes precedence over the system UTC time; the fault offset shifts it, e.g.
  // -3600 puts the timestamp an hour behind.
  const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
  if (!fault.noTimestamp) m.timestamp = now.addSecs(fault.clockOffsetSec);
  QByteArray frame;
  if (!BuildDc09Frame(m, key, &frame)) return {};
  // After a successful build, a bad CRC flips the second byte between '0' and '1' (any other value
  // becomes '0'), and a bad length adds 'x' before the final byte.
  if (fault.badCrc) frame[1] = frame[1] == '0' ? '1' : '0';
  if (fault.badLength) frame.insert(frame.size() - 1, 'x');
  return frame;
}

TDc09Reply ReadDc09Reply(const QByteArray& frame, const TDc09Key& key) {
  TDc09Reply r;
  r.raw = frame;
  const TDc09FrameResult f = ParseDc09Frame(frame);
  // A frame that does not parse comes back with only raw set and valid false.
  if (!f.ok()) return r;
  r.valid = true;
  r.token = f.frame.header.tokenText;
  r.encrypted = f.frame.header.encrypted;
  r.sequence = f.frame.header.sequence;
  r.account = f.frame.header.account;
  QByteArray clear = f.frame.payload;
  if (r.encrypted) {
    // An encrypted answer without a usable key, or one that does not open, keeps decrypted false
    // and no timestamp.
    if (!key.valid() || !Dc09Open(key, f.frame.payload, &clear)) return r;
  }
  TDc09Content c;
  if (ParseDc09Content(clear, &c)) {
    r.timestamp = c.timestamp;
    // decrypted is true only when the answer was encrypted and its opened content parses; a clear
    // answer gets its timestamp but stays not decrypted.
    r.decrypted = r.encrypted;
  }
  return r;
}
