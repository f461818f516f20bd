/*
 * Counts what each peer address holds, under one mutex, refusing a take once an address has
 * reached the limit given at construction.
 */
#include "gathex/dc09/dc09addresslimit.h"

bool TDc09AddressLimit::take(const QString& address) {
  std::lock_guard g(m_lock);
  int& n = m_held[address];
  if (n >= m_limit) {
    // operator[] inserted a zero entry; it is dropped again so a refused address leaves nothing
    // behind (reached only when the limit is 0 or less).
    if (n == 0) m_held.remove(address);
    return false;
  }
  ++n;
  return true;
}

void TDc09AddressLimit::give(const QString& address) {
  std::lock_guard g(m_lock);
  const auto it = m_held.find(address);
  // A give for an address holding nothing is ignored, so counts never go negative.
  if (it == m_held.end()) return;
  if (--it.value() <= 0) m_held.erase(it);
}

int TDc09AddressLimit::held(const QString& address) const {
  std::lock_guard g(m_lock);
  return m_held.value(address, 0);
}

int TDc09AddressLimit::addresses() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_held.size());
}
