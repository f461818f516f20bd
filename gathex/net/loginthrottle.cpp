/*
 * Counts failed log-ins per address under one mutex and turns the count into a doubling pause. An
 * address quiet for longer than kForgetAfterSec starts again from zero, and a success forgets it.
 */
#include "gathex/net/loginthrottle.h"

int TLoginThrottle::delayMs(const QString& address, const QDateTime& now) {
  std::lock_guard g(m_lock);
  const auto it = m_entries.constFind(address);
  if (it == m_entries.cend() || it->last.secsTo(now) > kForgetAfterSec) return 0;
  const int over = it->failures - kFreeFailures;
  if (over < 0) return 0;
  // With 8 failures, over is 5 and 1000 << 5 is 32000, capped to 30000. The over >= 15 branch
  // keeps the shift from overflowing int.
  return over >= 15 ? kMaxDelayMs : qMin(kMaxDelayMs, 1000 << over);
}

void TLoginThrottle::failed(const QString& address, const QDateTime& now) {
  std::lock_guard g(m_lock);
  if (m_entries.size() >= kMaxAddresses && !m_entries.contains(address)) forgetOld(now);
  Entry& e = m_entries[address];
  if (e.last.isValid() && e.last.secsTo(now) > kForgetAfterSec) e.failures = 0;
  ++e.failures;
  e.last = now;
}

void TLoginThrottle::succeeded(const QString& address) {
  std::lock_guard g(m_lock);
  m_entries.remove(address);
}

int TLoginThrottle::tracked() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_entries.size());
}

void TLoginThrottle::forgetOld(const QDateTime& now) {
  // Removes entries quiet for longer than kForgetAfterSec. It runs only when a new address arrives
  // with the table at its limit.
  for (auto it = m_entries.begin(); it != m_entries.end();)
    it = it->last.secsTo(now) > kForgetAfterSec ? m_entries.erase(it) : std::next(it);
  // Still full: a flood from very many addresses; start afresh rather than grow.
  if (m_entries.size() >= kMaxAddresses) m_entries.clear();
}

TLoginThrottle& LoginThrottle() {
  static TLoginThrottle t;
  return t;
}
