#pragma once
#include <QDateTime>

#include "gathex/serial/comstationthread.h"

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

 protected:
  void registerStation() override;
  QString className() const override { return QStringLiteral("TModemStationThread"); }

  virtual void gsmRegistered();     // reports "registered" to the supervision
  virtual void gsmNotRegistered();  // reports "not registered"
  // Opens the port if needed and checks the network until the modem is registered (or the
  // thread must stop). True when registered.
  virtual bool ensureNetwork();
  // One check of the modem's registration; the modem protocols supply it.
  virtual int checkNetwork() { return NetUnknown; }

  // The clock of the forced port resets (tests move it).
  virtual QDateTime now() const { return QDateTime::currentDateTime(); }

  QDateTime m_lastPortReset;
};
