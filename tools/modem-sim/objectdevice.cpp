/*
 * Drives a simulated modem as a calling alarm device. call rings and then waits for data mode,
 * send frames a message with "<<<" and gathers replies until ">>>" CR LF, and withChecksum
 * completes a 15-character message. Every wait goes through ModemSimWaitUntil, which polls a
 * condition about every 5 ms.
 */
#include "tools/modem-sim/objectdevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool ModemSimWaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the deadline, so a condition that is already true succeeds even
  // with a zero timeout.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
  return true;
}

bool TObjectDevice::call(const QString& number, int timeoutMs, int mode) {
  m_sim.ring(number, mode, 1000, 200);
  return ModemSimWaitUntil([&] { return m_sim.dataMode(); }, timeoutMs);
}

bool TObjectDevice::send(const QByteArray& message, int timeoutMs) {
  // Cleared first so received() holds only this exchange. The reply may arrive in pieces across
  // polls, so it is accumulated.
  m_received.clear();
  m_sim.sendData(message + "<<<");
  return ModemSimWaitUntil(
      [&] {
        m_received += m_sim.takeData();
        return m_received.contains(">>>\r\n");
      },
      timeoutMs);
}

QByteArray TObjectDevice::withChecksum(const QByteArray& fifteen) {
  int sum = 0;
  for (char c : fifteen) {
    const int v = QByteArray(1, c).toInt(nullptr, 16);
    // A digit 0 weighs 10. For example, a sum of 47 gives 15 - 2 = 13, written 'D', and a sum
    // divisible by 15 gives 15, written 'F'.
    sum += v == 0 ? 10 : v;
  }
  int check = 15 - sum % 15;
  static const char kDigits[] = "0123456789";
  char out = check == 10 ? '0' : check < 10 ? kDigits[check] : static_cast<char>('B' + check - 11);
  return fifteen + out;
}
