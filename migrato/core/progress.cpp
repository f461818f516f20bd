/*
 * Progress state shared between threads, with a coalesced notifier. Each setter changes a value
 * under the lock and, only when the value changed, calls the notifier once; no further call comes
 * until take() collects the state.
 */
#include "migrato/core/progress.h"

void TProgressState::setNotifier(std::function<void()> notifier) {
  std::lock_guard lock(m_lock);
  m_notifier = std::move(notifier);
}

void TProgressState::changed(std::unique_lock<std::mutex>& lock) {
  // While a notice is pending no second one is sent, and take() clears m_pending. The notifier
  // runs after the lock is released, so it may call take() or peek() without a deadlock.
  if (m_pending || !m_notifier) return;
  m_pending = true;
  auto notifier = m_notifier;
  lock.unlock();
  notifier();
}

void TProgressState::setAction(const QString& action) {
  std::unique_lock lock(m_lock);
  if (m_progress.action == action) return;
  m_progress.action = action;
  changed(lock);
}

void TProgressState::setCurrent(int percent) {
  std::unique_lock lock(m_lock);
  if (m_progress.current == percent) return;
  m_progress.current = percent;
  changed(lock);
}

void TProgressState::setOverall(int percent) {
  std::unique_lock lock(m_lock);
  if (m_progress.overall == percent) return;
  m_progress.overall = percent;
  changed(lock);
}

void TProgressState::set(const TProgress& progress) {
  std::unique_lock lock(m_lock);
  if (m_progress == progress) return;
  m_progress = progress;
  changed(lock);
}

TProgress TProgressState::take() {
  std::lock_guard lock(m_lock);
  m_pending = false;
  return m_progress;
}

TProgress TProgressState::peek() const {
  std::lock_guard lock(m_lock);
  return m_progress;
}

int Percent(qint64 done, qint64 total) {
  if (total <= 0) return 0;
  // Rounds to the nearest percent: 1 of 3 gives (100 + 1) / 3 = 33, and 2 of 3 gives 67. A total
  // of 0 or less gives 0.
  return static_cast<int>((done * 100 + total / 2) / total);
}
