#pragma once
#include <QtGlobal>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <mutex>

#include "gathex/forward/tcpsurgardip.h"

// The running forwarders of the process, keyed by target number.
class TIPMan {
 public:
  static TIPMan& Instance();

  // Adds a started forwarder; one already running under that number is stopped first.
  void add(std::unique_ptr<TTCPSurgardIP> forwarder);
  bool find(qint64 number) const;
  // Stops and frees the forwarder of number (nothing when none runs).
  void remove(qint64 number);
  // Asks every forwarder to stop, then waits for each, then frees each.
  void stopAll();
  // The snapshot of a running forwarder; info.valid is false when none runs under number.
  TTCPSurgardInfo snapshot(qint64 number) const;
  int count() const;
  // Every running forwarder's figures with its name, for monitoring (the panel's rate untouched).
  std::vector<std::pair<QString, TTCPSurgardInfo>> figures() const;

 private:
  mutable std::mutex m_lock;
  std::map<qint64, std::unique_ptr<TTCPSurgardIP>> m_list;
};
