#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP turned into a call on the main thread (through a pipe the handler
// writes one byte into), so that the orderly shutdown runs there.
class TSignalWatcher : public QObject {
  Q_OBJECT
 public:
  explicit TSignalWatcher(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~TSignalWatcher() override;

 private:
  void readSignal();
  std::function<void(int)> m_onSignal;
  QSocketNotifier* m_notifier = nullptr;
};
