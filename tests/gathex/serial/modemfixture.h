#pragma once
#include <gtest/gtest.h>

#include "gathex/serial/comport.h"
#include "gathex/serial/modemprimitives.h"
#include "tests/gathex/serial/serialtesting.h"
#include "tools/modem-sim/modemsim.h"

// Modem tests: the simulator on a pseudo-terminal, the station's RTS changes handed to it (a
// pseudo-terminal has no such line), and every wait of the modem routines shortened.
class ModemSimScope {
 public:
  ModemSimScope() {
    m_ok = m_sim.createPty();
    m_sim.setGuardTime(40);
    SetRtsObserver([this](const QString&, bool on) { m_sim.setRts(on); });
  }
  ~ModemSimScope() { SetRtsObserver({}); }
  bool ok() const { return m_ok; }
  TModemSim& sim() { return m_sim; }
  QString path() const { return m_sim.slavePath(); }

 private:
  TModemSim m_sim;
  bool m_ok = false;
};

// Waits of the modem dialogue for the simulator, which answers within milliseconds. With
// GX_MODEM_REAL_TIMINGS set the real ones apply (to time a send or a call as a modem sees it).
inline TModemTimings FastModemTimings() {
  return qEnvironmentVariableIsSet("GX_MODEM_REAL_TIMINGS") ? TModemTimings() : TModemTimings().divided(20);
}
