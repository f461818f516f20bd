/*
 * A stop flag that can form a tree. A signal built with a parent registers in the parent's child
 * list; raising it clears m_running, wakes its waiters, calls its wakers and then raises each
 * child in turn. One global mutex guards the parent-child links and the waker lists, while m_lock
 * and the condition variable guard the waits. reset re-arms only this signal.
 */
#include "shared/thread/stopsignal.h"

#include <algorithm>
#include <chrono>

namespace {
// Guards every parent and child link (rarely taken: when a worker starts, ends or is stopped).
std::mutex& linkLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

TStopSignal::TStopSignal(const TStopSignal* parent) {
  if (!parent) return;
  std::lock_guard links(linkLock());
  m_parent = parent;
  parent->m_children.push_back(this);
  // A child of a parent that is already raised starts raised.
  if (parent->isRaised()) m_running = false;
}

TStopSignal::~TStopSignal() {
  std::lock_guard links(linkLock());
  // Unlinks from the parent and detaches the children, so no list keeps a pointer to this object.
  if (m_parent) std::erase(m_parent->m_children, this);
  for (TStopSignal* child : m_children) child->m_parent = nullptr;
}

void TStopSignal::raise() {
  std::lock_guard links(linkLock());
  raiseFromParent();
}

// Called with the link lock held. m_lock is released before notifying the waiters.
void TStopSignal::raiseFromParent() {
  {
    std::lock_guard lock(m_lock);
    m_running = false;
  }
  m_wake.notify_all();
  for (const auto& w : m_wakers) w.second();
  for (TStopSignal* child : m_children) child->raiseFromParent();
}

void TStopSignal::addWaker(const void* key, std::function<void()> wake) const {
  std::lock_guard links(linkLock());
  // When the signal is already raised, the waker runs at once and is still kept.
  if (isRaised()) wake();
  m_wakers.emplace_back(key, std::move(wake));
}

void TStopSignal::removeWaker(const void* key) const {
  std::lock_guard links(linkLock());
  std::erase_if(m_wakers, [key](const auto& w) { return w.first == key; });
}

bool TStopSignal::waitFor(int ms) const {
  // A time of 0 or less only polls the flag.
  if (ms <= 0) return isRaised();
  std::unique_lock lock(m_lock);
  m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running.load(); });
  return !m_running.load();
}

void TStopSignal::wait() const {
  std::unique_lock lock(m_lock);
  m_wake.wait(lock, [this] { return !m_running.load(); });
}

void TStopSignal::reset() {
  std::lock_guard lock(m_lock);
  m_running = true;
}
