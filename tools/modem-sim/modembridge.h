#pragma once
#include <QString>
#include <atomic>
#include <thread>

#include "tools/modem-sim/modemsim.h"

// Joins two simulated modems by a data call, so that two stations can be tested against each
// other: when the calling modem's station dials (and connects), the answering modem rings as a
// data call from `callerNumber`; once it is answered the data flows both ways, what the caller
// sent before that is held back. A hang-up on either side drops the other.
class TModemBridge {
 public:
  TModemBridge(TModemSim& caller, TModemSim& answerer, const QString& callerNumber);
  ~TModemBridge();
  TModemBridge(const TModemBridge&) = delete;
  TModemBridge& operator=(const TModemBridge&) = delete;

  int calls() const { return m_calls.load(); }  // calls put through

 private:
  void loop();

  TModemSim& m_caller;
  TModemSim& m_answerer;
  QString m_number;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_calls{0};
  std::thread m_thread;
};
