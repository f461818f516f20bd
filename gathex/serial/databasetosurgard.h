#pragma once
#include <functional>

#include "gathex/serial/comstationthread.h"

// Plays a Sur-Gard receiver towards another monitoring program on a serial line: the stored
// events go out one line each, oldest first, each marked once the other side acknowledged it;
// with nothing to send a heartbeat goes out every 30 seconds.
class TDataBaseToSurgard : public TComStationThread {
  Q_OBJECT
 public:
  // The station's clock in milliseconds; tests replace it to cross the heartbeat interval.
  using Clock = std::function<qint64()>;

  explicit TDataBaseToSurgard(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                              QObject* parent = nullptr);
  ~TDataBaseToSurgard() override { endThread(); }
  void setClock(Clock clock) { m_clock = std::move(clock); }

  int successes() const { return m_successes.load(); }
  int errors() const { return m_errors.load(); }
  // Passes of the work loop so far (each either sends, or finds nothing and pauses).
  int passes() const { return m_passes.load(); }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TDataBaseToSurgard"); }

 private:
  bool markRow(qint64 id);
  void statistics(bool force);

  int m_pauseMs = 1000;       // TimeOutSend
  bool m_resetAlarms = true;  // cbResetAlarm
  Clock m_clock;
  std::atomic<int> m_successes{0};
  std::atomic<int> m_errors{0};
  std::atomic<int> m_passes{0};
  qint64 m_lastHeartbeat = 0;
  qint64 m_lastStatistics = 0;
};
