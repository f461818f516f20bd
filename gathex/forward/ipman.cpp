/*
 * Keeps the running forwarders in a map from target number to owned object, guarded by one mutex.
 */
#include "gathex/forward/ipman.h"

#include <vector>

TIPMan& TIPMan::Instance() {
  static TIPMan m;
  return m;
}

void TIPMan::add(std::unique_ptr<TTCPSurgardIP> forwarder) {
  if (!forwarder) return;
  const qint64 n = forwarder->number();
  // Called before the guard is taken: remove() locks the same non-recursive mutex itself, so
  // calling it under the guard would deadlock.
  remove(n);
  std::lock_guard g(m_lock);
  m_list[n] = std::move(forwarder);
}

bool TIPMan::find(qint64 number) const {
  std::lock_guard g(m_lock);
  return m_list.count(number) > 0;
}

void TIPMan::remove(qint64 number) {
  std::unique_ptr<TTCPSurgardIP> f;
  {
    std::lock_guard g(m_lock);
    auto it = m_list.find(number);
    if (it == m_list.end()) return;
    f = std::move(it->second);
    m_list.erase(it);
  }
  f->stop();  // outside the lock: the panel's snapshots go on meanwhile
}

void TIPMan::stopAll() {
  std::vector<std::unique_ptr<TTCPSurgardIP>> all;
  {
    std::lock_guard g(m_lock);
    for (auto& [n, f] : m_list) all.push_back(std::move(f));
    m_list.clear();
  }
  // Every forwarder is signalled before any is joined, so their shutdowns overlap instead of
  // running one after another.
  for (auto& f : all) f->requestStop();
  for (auto& f : all) f->stop();
  all.clear();
}

TTCPSurgardInfo TIPMan::snapshot(qint64 number) const {
  std::lock_guard g(m_lock);
  auto it = m_list.find(number);
  if (it == m_list.end()) {
    TTCPSurgardInfo none;
    none.number = number;
    return none;
  }
  return it->second->snapshot();
}

int TIPMan::count() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_list.size());
}

std::vector<std::pair<QString, TTCPSurgardInfo>> TIPMan::figures() const {
  std::lock_guard g(m_lock);
  std::vector<std::pair<QString, TTCPSurgardInfo>> all;
  // snapshot(false) leaves each rate window alone, so monitoring does not reset the rate the panel
  // computes.
  for (const auto& [n, f] : m_list) all.emplace_back(f->name(), f->snapshot(false));
  return all;
}
