/*
 * Sends a line as cp1251 text ending in DC4 and waits for an ACK byte, resending the line while
 * none came.
 */
#include "tools/receiver-sim/receiversim.h"

#include "shared/text/cp1251.h"

namespace {
constexpr char kDC4 = 0x14;
constexpr char kACK = 0x06;
}  // namespace

bool TReceiverSim::sendLine(const QString& line) { return m_line.write(cp1251::encode(line) + kDC4); }

QByteArray TReceiverSim::waitAck(int timeoutMs) { return m_line.read(timeoutMs, QByteArray(1, kACK)); }

bool TReceiverSim::deliver(const QString& line, int timeoutMs, int attempts, QByteArray* reply) {
  QByteArray all;
  bool acked = false;
  // Replies pile up across attempts, and a failed write ends the loop early.
  for (int i = 0; i < attempts && !acked; ++i) {
    if (!sendLine(line)) break;
    all += waitAck(timeoutMs);
    acked = all.contains(kACK);
  }
  if (reply) *reply = all;
  return acked;
}
