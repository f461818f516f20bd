#pragma once
#include "gathex/serial/modemstationthread.h"
#include "gathex/serial/testcall.h"

// Object control by test calls (type 8): calls, without end, the objects of one control group
// that are under control, the least recently tested first. An object that neither answers nor
// rejects five calls is taken out of control and raises event 355.
class TObjectControl : public TModemStationThread {
  Q_OBJECT
 public:
  explicit TObjectControl(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                          QObject* parent = nullptr);
  ~TObjectControl() override { endThread(); }

  // Waits (tests shorten them; set before start).
  void setControlTimings(const TTestCallTimings& call, int notRegisteredMs, int noObjectMs) {
    m_call = call;
    m_notRegisteredMs = notRegisteredMs;
    m_noObjectMs = noObjectMs;
  }
  void setAttemptPauseMs(int ms) { m_attemptPauseMs = ms; }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TObjectControl"); }

 private:
  void testObject(int objectId, const QString& phone);

  int m_group = 1;
  int m_attemptPauseMs = 30000;
  int m_notRegisteredMs = 20000;
  int m_noObjectMs = 10000;
  TTestCallTimings m_call;
};
