#pragma once
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

#include "shared/thread/stopsignal.h"

// The heartbeat of the console: every 2.5 s it hands the feed poll and the server check to the
// main thread, waiting for each. The target object provides the invokable methods "pollTick()"
// and "serverCheck()". Every wait (the period and each hand-over) ends when the stop signal is
// raised, so stopping never depends on the main thread serving a pending hand-over.
class Life : public QThread {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 2500;

  // stop: the owner's signal the heartbeat's own stands under (none: only requestStop()).
  explicit Life(QObject* target, QObject* parent = nullptr, const TStopSignal* stop = nullptr);
  ~Life() override;

  void requestStop();
  bool stopRequested() const { return m_stop.isRaised(); }
  void stopAndWait();

 protected:
  void run() override;

 private:
  bool handOver(const char* method);

  QPointer<QObject> m_target;
  TStopSignal m_stop;
  // Shared with the hand-overs still queued on the main thread: once false they do nothing.
  std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
};
