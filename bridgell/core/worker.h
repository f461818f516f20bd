#pragma once
#include <QString>
#include <QThread>
#include <functional>

#include "bridgell/core/workerenv.h"
#include "shared/thread/stopsignal.h"

// A worker of the service: its loop runs until it is told to stop or the service stops; an
// exception that escapes the loop ends the thread with "<name>: thread was killed due to error"
// and every thread ends with "<name>: stopped".
class TBridgellWorker : public QThread {
 public:
  TBridgellWorker(TWorkerEnv env, const QString& name);
  ~TBridgellWorker() override;
  void requestStop() { m_stop.raise(); }
  QString name() const { return m_name; }

 protected:
  void run() override;
  virtual void work() = 0;
  bool keepGoing() const { return !m_stop.isRaised(); }
  // Waits up to ms; false when told to stop meanwhile.
  bool pause(int ms) const { return !m_stop.waitFor(ms); }
  void log(const QString& text) const;
  // One pass of the loop: an exception is logged and the loop goes on at its next pass.
  void guarded(const std::function<void()>& pass);

  const TWorkerEnv m_env;

 private:
  const QString m_name;
  TStopSignal m_stop;  // the worker's own, under the service's
};
