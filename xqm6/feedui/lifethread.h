#pragma once
#include <QPointer>
#include <QThread>
#include <atomic>

// The heartbeat of the console: it only sleeps and hands the feed poll and the server check to
// the main thread, waiting for each. The target object provides the invokable methods
// "pollTick()" and "serverCheck()".
class Life : public QThread {
  Q_OBJECT
 public:
  explicit Life(QObject* target, QObject* parent = nullptr);
  ~Life() override;

  void requestStop() { m_stop = true; }
  bool stopRequested() const { return m_stop; }
  // Asks the thread to stop and waits for it while still serving its requests to the main
  // thread (a plain wait() there could deadlock with a pending hand-over).
  void stopAndWait();

 protected:
  void run() override;

 private:
  bool handOver(const char* method);

  QPointer<QObject> m_target;
  std::atomic<bool> m_stop{false};
};
