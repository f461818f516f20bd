/*
 * Sends Altonika receiver frames on the line and waits for the station's reply, resending on
 * silence. Replies from all attempts are gathered into reply.
 */
#include "tools/serial-sim/radiosim.h"

#include "gathex/serial/altonikacoding.h"

bool TRadioSim::deliverRS201(TRS201Record r, int waitMs, int attempts, QByteArray* reply) {
  QByteArray all;
  const bool wantsPoll = r.kind == 0 || r.kind == 1;
  for (int i = 0; i < attempts; ++i) {
    // r is a copy, so marking repeats with 'P' does not touch the caller's record.
    if (i > 0) r.mark = QLatin1Char('P');
    if (!m_line.write(EncodeRS201Frame(r))) break;
    const QByteArray got = wantsPoll ? m_line.read(waitMs, QByteArray(1, '\x14'))
                                     : m_line.read(waitMs, QByteArray(1, '\x06'));
    all += got;
    // A poll is read up to DC4 and checked from its first '#' onward. The other kinds need an ACK
    // byte anywhere in what came back.
    if (wantsPoll ? IsRS201PollCommand(got.mid(got.indexOf('#'))) : got.contains('\x06')) {
      if (reply) *reply = all;
      return true;
    }
  }
  if (reply) *reply = all;
  return false;
}

bool TRadioSim::deliverRS200PN(const TRS200PNRecord& r, int waitMs, int attempts, QByteArray* reply) {
  QByteArray all;
  for (int i = 0; i < attempts; ++i) {
    if (!m_line.write(EncodeRS200PNFrame(r))) break;
    const QByteArray got = m_line.read(waitMs, QByteArrayLiteral("~K0000000i\r\n"));
    all += got;
    if (got.contains("~K0000000i\r\n")) {
      if (reply) *reply = all;
      return true;
    }
  }
  if (reply) *reply = all;
  return false;
}

bool TRadioSim::sendRS202BS(const TRS202BSRecord& r) { return m_line.write(EncodeRS202BSFrame(r)); }
