#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// "Stop" for the copy: raised once, seen by every check of the copy thread at once, and woken
// out of any wait on it.
class TStopSignal {
 public:
  void raise();
  void reset();
  bool raised() const { return m_raised.load(std::memory_order_acquire); }
  // Waits until raised or the time is up; true when raised.
  bool waitFor(std::chrono::milliseconds timeout);
  // Waits until raised or ready() turns true (ready is checked under the signal's lock, so a
  // producer changes what it reads only through notify()).
  template <typename Ready>
  bool waitUntil(Ready ready) {
    std::unique_lock lock(m_lock);
    m_wake.wait(lock, [&] { return raised() || ready(); });
    return raised();
  }
  // Runs change under the signal's lock and wakes the waiters.
  template <typename Change>
  void notify(Change change) {
    {
      std::lock_guard lock(m_lock);
      change();
    }
    m_wake.notify_all();
  }

 private:
  std::atomic<bool> m_raised{false};
  std::mutex m_lock;
  std::condition_variable m_wake;
};
