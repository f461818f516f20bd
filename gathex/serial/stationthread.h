#pragma once
#include <QThread>

#include "shared/thread/stopsignal.h"

// The thread of a serial station: it ends when its own stop signal is raised, by the station
// manager for this station alone or through the server's stop signal above it. Every wait of
// the station waits on that signal.
class TStationThread : public QThread {
  Q_OBJECT
 public:
  // serverStop: the signal the station is handed (none: the process's).
  explicit TStationThread(const TStopSignal* serverStop, QObject* parent = nullptr);
  ~TStationThread() override;  // asks the thread to end and waits for it

  // Ask the thread to end; every wait of the station ends at once.
  void terminateStation() { m_stop.raise(); }
  bool Terminated() const { return m_stop.isRaised(); }
  const TStopSignal& stopSignal() const { return m_stop; }
  // What the station's panel shows while it runs (read from the main thread); empty: nothing.
  virtual QString statusText() const { return {}; }

 protected:
  // Waits up to ms; false when the station must end.
  bool pause(int ms) { return !m_stop.waitFor(ms); }
  // Ends the thread and waits for it; the destructor of each station kind calls it first, so
  // that the thread never outlives the members it uses.
  void endThread();

 private:
  TStopSignal m_stop;
};
