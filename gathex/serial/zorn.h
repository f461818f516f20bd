#pragma once
#include "gathex/serial/clcc.h"
#include "gathex/serial/modemstationthread.h"

// The caller-ID modem station (type 7): a call from an object's SIM number becomes that
// object's event; the call is answered (briefly, when so set) and hung up once the event is
// stored. An unknown number gives 999509; data calls are refused.
class TZorn : public TModemStationThread {
  Q_OBJECT
 public:
  explicit TZorn(const TStationSettings& settings, const TStopSignal* serverStop = nullptr, QObject* parent = nullptr);
  ~TZorn() override { endThread(); }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TZorn"); }

 private:
  void handleCall();
  void answer();
  bool writeEvent(int messageId, int objectId, const QString& phone);

  int m_message = 1201;   // ContactID
  bool m_connect = true;  // mConnect
};
