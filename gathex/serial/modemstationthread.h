#pragma once
#include <QDateTime>

#include "gathex/serial/comstationthread.h"
#include "gathex/serial/modemprimitives.h"

// The skeleton of the stations that work a GSM modem: besides the COM station's reports it
// reports the modem's network registration to the supervision and keeps the modem registered,
// resetting the port at most every 16 minutes.
class TModemStationThread : public TComStationThread {
  Q_OBJECT
 public:
  explicit TModemStationThread(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                               QObject* parent = nullptr);
  ~TModemStationThread() override { endThread(); }

  // The network check's answer.
  enum NetState { NetUnknown = 0, NetRegistered = 1, NetNotRegistered = 2 };

  // The waits and pauses of the modem dialogue (tests shorten them; set before start).
  void setModemTimings(const TModemTimings& timings) { m_timings = timings; }
  const TModemTimings& modemTimings() const { return m_timings; }

 protected:
  void registerStation() override;
  QString className() const override { return QStringLiteral("TModemStationThread"); }

  virtual void gsmRegistered();     // reports "registered" to the supervision
  virtual void gsmNotRegistered();  // reports "not registered"
  // Opens the port if needed and checks the network until the modem is registered (or the
  // thread must stop). True when registered.
  virtual bool ensureNetwork();
  // One pass of the modem's registration (WaitForNet without repeating, strict): 1, 2 or 0.
  virtual int checkNetwork();

  // The station's port, settings, log, stop signal and sign of life for the modem routines.
  TModemLine modemLine();
  // Hangs up through the station's port (the escape sequence first when connected).
  bool hangUp(bool connected = false);

  // The clock of the forced port resets (tests move it).
  virtual QDateTime now() const { return QDateTime::currentDateTime(); }

  QDateTime m_lastPortReset;
  TModemTimings m_timings;
};
