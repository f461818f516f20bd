/*
 * Runs a thread that polls both simulated modems every 5 ms: when the caller enters data mode it
 * rings the answerer as a data call, then relays bytes both ways while the answerer is in data
 * mode, and ends both sides when either one hangs up.
 */
#include "tools/modem-sim/modembridge.h"

#include <chrono>

TModemBridge::TModemBridge(TModemSim& caller, TModemSim& answerer, const QString& callerNumber)
    : m_caller(caller), m_answerer(answerer), m_number(callerNumber) {
  m_thread = std::thread([this] { loop(); });
}

TModemBridge::~TModemBridge() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void TModemBridge::loop() {
  bool linked = false;
  bool answered = false;
  QByteArray held;
  while (!m_stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!linked) {
      if (m_caller.dataMode()) {
        linked = true;
        answered = false;
        held.clear();
        // 1000 rings, one every 100 ms, give the answering station about 100 seconds to pick up.
        m_answerer.ring(m_number, TModemSim::Data, 1000, 100);
        ++m_calls;
      }
      continue;
    }
    held += m_caller.takeData();
    if (m_answerer.dataMode()) {
      answered = true;
      if (!held.isEmpty()) m_answerer.sendData(held);
      held.clear();
      const QByteArray back = m_answerer.takeData();
      if (!back.isEmpty()) m_caller.sendData(back);
    }
    const bool callerGone = !m_caller.callActive();
    // Before it answers, the answerer has no active call, so only an answered call can count as
    // hung up.
    const bool answererGone = answered && !m_answerer.callActive();
    if (callerGone || answererGone) {
      if (callerGone) m_answerer.remoteHangUp();
      if (answererGone) m_caller.remoteHangUp();
      // Bytes left over from the ended call are dropped so they do not leak into the next one.
      m_answerer.takeData();
      m_caller.takeData();
      linked = false;
    }
  }
}
