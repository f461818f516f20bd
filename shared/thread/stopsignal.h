#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// The signal that tells threads to end. A thread waits on it instead of sleeping and polling a
// flag: every wait ends as soon as it is raised. A worker keeps a signal of its own under the
// one it was handed (the process's), so that stopping the worker alone, or the whole process,
// wakes it the same way.
class TStopSignal {
 public:
  TStopSignal() = default;
  // Raised whenever the parent is (and at once when the parent is raised already). The parent
  // may end first: the signal then stands alone.
  explicit TStopSignal(const TStopSignal* parent);
  ~TStopSignal();
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  void raise();
  bool isRaised() const { return !m_running.load(); }
  // Waits up to ms (none: not at all) or until raised; true when raised.
  bool waitFor(int ms) const;
  // Waits until raised.
  void wait() const;
  // Lowered again, for a process that starts its workers anew (the signals under it stay
  // raised: they belong to workers that have ended).
  void reset();

  // For a thread that waits on a condition of its own as well (a queue): `wake` is called when
  // the signal is raised, at once when it is raised already. It runs under the signals' link
  // lock, so it only notifies; `key` removes it again (before the waiter ends).
  void addWaker(const void* key, std::function<void()> wake) const;
  void removeWaker(const void* key) const;

  // True while not raised, for code that still reads a flag.
  const std::atomic<bool>& runningFlag() const { return m_running; }

 private:
  void raiseFromParent();

  std::atomic<bool> m_running{true};
  mutable std::mutex m_lock;
  mutable std::condition_variable m_wake;
  // Parent and children are linked under one lock of all signals, so that either may end first.
  const TStopSignal* m_parent = nullptr;
  mutable std::vector<TStopSignal*> m_children;
  mutable std::vector<std::pair<const void*, std::function<void()>>> m_wakers;
};
