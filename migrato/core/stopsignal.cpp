#include "migrato/core/stopsignal.h"

void TStopSignal::raise() {
  {
    std::lock_guard lock(m_lock);
    m_raised.store(true, std::memory_order_release);
  }
  m_wake.notify_all();
}

void TStopSignal::reset() {
  std::lock_guard lock(m_lock);
  m_raised.store(false, std::memory_order_release);
}

bool TStopSignal::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_wake.wait_for(lock, timeout, [this] { return raised(); });
}
