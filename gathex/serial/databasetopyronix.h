#pragma once
#include <QDateTime>

#include "gathex/serial/comstationthread.h"

// Forwards stored events to a Pyronix EXP console, oldest first; a row is marked handled (2)
// only once the console answered ACK, and sent again otherwise. A row whose account cannot be
// written in the console's form (hexadecimal accounts, objects above 9999) is logged, counted
// and marked 111000 so that it leaves the queue instead of blocking the rows behind it.
class TDataBaseToPyronix : public TComStationThread {
  Q_OBJECT
 public:
  explicit TDataBaseToPyronix(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                              QObject* parent = nullptr);
  ~TDataBaseToPyronix() override { endThread(); }

  int successes() const { return m_successes.load(); }
  int errors() const { return m_errors.load(); }
  int skipped() const { return m_skipped.load(); }
  int passes() const { return m_passes.load(); }
  QString statusText() const override {
    return QStringLiteral("Передано: %1, ошибок: %2, пропущено: %3")
        .arg(m_successes.load())
        .arg(m_errors.load())
        .arg(m_skipped.load());
  }
  void setPassPauseMs(int ms) { m_passPauseMs = ms; }
  // How long the answer is collected (5000 ms, always in full); tests shorten it.
  void setAnswerWindowMs(int ms) { m_answerWindowMs = ms; }

  static constexpr int kIdlePassesPerKeepAlive = 15;

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TDataBaseToPyronix"); }

 private:
  bool send(const QByteArray& message);

  int m_passPauseMs = 1000;
  int m_answerWindowMs = 5000;
  std::atomic<int> m_successes{0};
  std::atomic<int> m_errors{0};
  std::atomic<int> m_skipped{0};
  std::atomic<int> m_passes{0};
};
