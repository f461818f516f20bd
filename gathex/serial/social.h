#pragma once
#include "gathex/serial/comstationthread.h"

// The caller-number receiver station (type 24): a receiver reports the numbers that call it in
// Sur-Gard caller lines; each number of an object becomes that object's configured message.
// A caller line is acknowledged only once its event is stored.
class TSocialThread : public TComStationThread {
  Q_OBJECT
 public:
  explicit TSocialThread(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                         QObject* parent = nullptr);
  ~TSocialThread() override { endThread(); }

  // The wait for a line (32000 ms unless set; before start).
  void setLineWaitMs(int ms) { m_waitMs = ms; }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TSocialThread"); }

 private:
  // One line (DC4 and a leading ACK removed); true when it may be acknowledged.
  bool handle(const QByteArray& line);

  int m_message = 1201;
  int m_waitMs = 32000;
};
