#pragma once
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

// The heartbeat of the console: it only sleeps and hands the feed poll and the server check to
// the main thread, waiting for each. The target object provides the invokable methods
// "pollTick()" and "serverCheck()". Its waits poll the stop flag, so stopping never depends on
// the main thread serving a pending hand-over.
class Life : public QThread {
  Q_OBJECT
 public:
  explicit Life(QObject* target, QObject* parent = nullptr);
  ~Life() override;

  void requestStop();
  bool stopRequested() const { return m_stop; }
  void stopAndWait();

 protected:
  void run() override;

 private:
  bool handOver(const char* method);

  QPointer<QObject> m_target;
  std::atomic<bool> m_stop{false};
  // Shared with the hand-overs still queued on the main thread: once false they do nothing.
  std::shared_ptr<std::atomic<bool>> m_live = std::make_shared<std::atomic<bool>>(true);
};
