/*
 * Ties the modem routines to a COM station thread. It registers the station with the supervision
 * and reports each network result to it. ensureNetwork loops over one-pass checks until the modem
 * is registered, closing and reopening the port on the first check and then whenever 960 seconds
 * have passed since the last reset. modemLine hands the routines references to the station's own
 * port variable, so a reopen inside them replaces the station's port.
 */
#include "gathex/serial/modemstationthread.h"

#include "gathex/core/workerregistry.h"

namespace {
constexpr qint64 kPortResetEverySec = 16 * 60;
}

TModemStationThread::TModemStationThread(const TStationSettings& settings, const TStopSignal* serverStop,
                                         QObject* parent)
    : TComStationThread(settings, serverStop, parent) {}

void TModemStationThread::registerStation() {
  m_index = RegisterWorker(m_settings.comm.port, m_settings.common.timeout,
                           m_settings.modem.gsmErrPeriod, m_settings.modem.gsmControl,
                           m_settings.common.checkStation, m_settings.common.errPeriod);
}

void TModemStationThread::gsmRegistered() {
  if (m_index.load() >= 0) SetWorkerGsmState(m_index.load(), true);
}

void TModemStationThread::gsmNotRegistered() {
  if (m_index.load() >= 0) SetWorkerGsmState(m_index.load(), false);
}

bool TModemStationThread::ensureNetwork() {
  if (!m_port || !m_port->isOpen()) openPort();
  if (!m_port || !m_port->isOpen()) return false;
  alive();
  bool registered = false;
  while (!registered && !Terminated()) {
    // A vanished device: the station's loop starts over with a fresh port.
    if (!m_port || PortLost(*m_port)) return false;
    int state = NetUnknown;
    // An invalid time means no reset has happened yet, so the first check always resets the port.
    if (m_lastPortReset.isValid() && m_lastPortReset.secsTo(now()) < kPortResetEverySec) {
      state = checkNetwork();
    } else {
      // A modem that hangs is often brought back by closing and reopening its port.
      FreeComport(m_port);
      m_lastPortReset = now();
      openPort();
      state = checkNetwork();
      // Stamped again after the check, so the 960 s count from its end rather than its start.
      m_lastPortReset = now();
    }
    if (state == NetRegistered || state == NetNotRegistered) {
      alive();
      if (state == NetRegistered) {
        gsmRegistered();
        registered = true;
      } else {
        gsmNotRegistered();
      }
    }
    // A not-registered answer repeats at once, since the check already spent its waits; only an
    // unknown one pauses 100 ms.
    if (!registered && state == NetUnknown) pause(100);
  }
  return registered;
}

TModemLine TModemStationThread::modemLine() {
  return TModemLine{m_port, m_settings.comm, log(), stopSignal(), [this] { alive(); }, m_timings};
}

int TModemStationThread::checkNetwork() {
  TModemLine line = modemLine();
  int state = NetUnknown;
  // Only the home network counts: a roaming or refused modem is reported as not registered.
  WaitForNet(line, false, &state, m_settings.modem.siemens, true);
  return state;
}

bool TModemStationThread::hangUp(bool connected) {
  TModemLine line = modemLine();
  return aDisconnect(connected, line);
}
