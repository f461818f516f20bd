#pragma once
#include <atomic>

// "Стоп" for the copy: raised once from any thread and seen at once by every check of the copy
// thread, which looks at it before each table, page and row. The copy thread never sleeps: its
// only wait is for a bulk load in progress, which the server cannot abandon half-way.
class TStopSignal {
 public:
  void raise() { m_raised.store(true, std::memory_order_release); }
  void reset() { m_raised.store(false, std::memory_order_release); }
  bool raised() const { return m_raised.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_raised{false};
};
