#pragma once
#include <functional>

#include "gathex/serial/modemstationthread.h"
#include "gathex/serial/testcall.h"

class TGprsSilenceList;

// Object control of GPRS objects (type 23): calls the objects whose GPRS link was lost when they
// come due on the GPRS-silence list, earliest first. A lost object raises event 355 once; every
// later successful test stores its restore. The object goes back on the list for a re-test after
// the period, unless it has come back over GPRS.
class TObjectControl2 : public TModemStationThread {
  Q_OBJECT
 public:
  explicit TObjectControl2(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                           QObject* parent = nullptr);
  ~TObjectControl2() override { endThread(); }

  // What the station works on (tests hand their own list and connection state; set before start).
  void setList(TGprsSilenceList* list) { m_list = list; }
  void setConnectedCheck(std::function<bool(int)> connected) { m_connected = std::move(connected); }
  void setControlTimings(const TTestCallTimings& call, int nothingDueMs, int attemptPauseMs) {
    m_call = call;
    m_nothingDueMs = nothingDueMs;
    m_attemptPauseMs = attemptPauseMs;
  }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TObjectControl2"); }

 private:
  bool takeDue(int* objectId, bool* lastPassed);
  void testObject(int objectId, const QString& phone, bool lastPassed);

  TGprsSilenceList* m_list = nullptr;
  std::function<bool(int)> m_connected;
  int m_periodMinutes = 60;
  int m_nothingDueMs = 30000;
  int m_attemptPauseMs = 33000;  // 3 s and then the 30 s the log names
  TTestCallTimings m_call;
  bool m_rebuilt = false;
};

// The list lives in memory only: at start every object under observation with a GPRS wait that
// is not connected now is put back for the station, due its wait after its last GPRS contact
// (d_online; now when there is none). An entry the station already has is kept.
bool RebuildGprsControlList(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                            const std::function<bool(int)>& connected, const QDateTime& now);
