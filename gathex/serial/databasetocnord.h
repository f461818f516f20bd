#pragma once
#include "gathex/serial/comstationthread.h"

// Forwards stored events to a C-Nord CMS-420 console as its receiver lines, oldest first, one
// a second; with nothing to send a keep-alive goes out every 150 passes. Each row is marked
// 111000 once sent whatever the console answered (another station may rely on the mark); lines
// the console did not confirm are counted and logged, so a console that does not listen shows.
class TDataBaseToCNord : public TComStationThread {
  Q_OBJECT
 public:
  explicit TDataBaseToCNord(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                            QObject* parent = nullptr);
  ~TDataBaseToCNord() override { endThread(); }

  int successes() const { return m_successes.load(); }
  int errors() const { return m_errors.load(); }
  int unconfirmed() const { return m_unconfirmed.load(); }
  int passes() const { return m_passes.load(); }
  QString statusText() const override {
    return QStringLiteral("Передано: %1, без подтверждения станции: %2").arg(m_successes.load()).arg(m_unconfirmed.load());
  }
  // The pause after each pass (1000 ms); tests shorten it.
  void setPassPauseMs(int ms) { m_passPauseMs = ms; }

  static constexpr int kIdlePassesPerKeepAlive = 150;

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TDataBaseToCNord"); }

 private:
  // True when the console acknowledged the line.
  bool sendLine(const QString& line);

  int m_passPauseMs = 1000;
  std::atomic<int> m_successes{0};
  std::atomic<int> m_errors{0};
  std::atomic<int> m_unconfirmed{0};
  std::atomic<int> m_passes{0};
};
