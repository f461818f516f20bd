/*
 * Keeps the process-wide registries of terminal objects, each behind its own mutex: per-object
 * mark, three state slots and cached signal level; login times of connected objects; and
 * login-failure and close counters. add and remove also publish the object count to
 * KnownObjectConnections. Each registry is a function-local static reached through its accessor.
 */
#include "gathex/net/objconnectionmgr.h"

#include "gathex/core/serverstate.h"

void TObjConnectionMGR::add(int objectId) {
  std::lock_guard g(m_lock);
  // try_emplace leaves an existing entry's mark, states and signal level as they were.
  m_objects.try_emplace(objectId);
  KnownObjectConnections = static_cast<int>(m_objects.size());
}

void TObjConnectionMGR::remove(int objectId) {
  std::lock_guard g(m_lock);
  m_objects.erase(objectId);
  KnownObjectConnections = static_cast<int>(m_objects.size());
}

bool TObjConnectionMGR::isPresent(int objectId) const {
  std::lock_guard g(m_lock);
  return m_objects.count(objectId) > 0;
}

int TObjConnectionMGR::count() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_objects.size());
}

unsigned char TObjConnectionMGR::mark(int objectId) const {
  std::lock_guard g(m_lock);
  auto it = m_objects.find(objectId);
  return it == m_objects.end() ? 0 : it->second.mark;
}

void TObjConnectionMGR::setMark(int objectId, unsigned char mark) {
  std::lock_guard g(m_lock);
  auto it = m_objects.find(objectId);
  if (it != m_objects.end()) it->second.mark = mark;
}

int TObjConnectionMGR::state(int objectId, int index) const {
  std::lock_guard g(m_lock);
  auto it = m_objects.find(objectId);
  // Only indexes 0-2 exist. An unknown object or any other index reads as 0, and setState ignores
  // it.
  if (it == m_objects.end() || index < 0 || index > 2) return 0;
  return it->second.state[index];
}

void TObjConnectionMGR::setState(int objectId, int index, int value) {
  std::lock_guard g(m_lock);
  auto it = m_objects.find(objectId);
  if (it != m_objects.end() && index >= 0 && index <= 2) it->second.state[index] = value;
}

void TObjConnectionMGR::setSignalLevel(int objectId, int level,
                                       const std::function<int()>& readStored,
                                       const std::function<bool(int)>& store) {
  int cached;
  {
    std::lock_guard g(m_lock);
    auto it = m_objects.find(objectId);
    if (it == m_objects.end()) return;
    cached = it->second.signalLevel;
  }
  // Database work happens outside the lock.
  if (cached < 0 && readStored) cached = readStored();
  if (cached != level && store && !store(level)) return;
  // The object is looked up again because it may have been removed while the lock was released.
  std::lock_guard g(m_lock);
  auto it = m_objects.find(objectId);
  if (it != m_objects.end()) it->second.signalLevel = level;
}

void TConnectedObjects::loggedIn(int objectId, const QDateTime& at) {
  std::lock_guard g(m_lock);
  m_entries[objectId] = at;
}

void TConnectedObjects::loggedOut(int objectId, const QDateTime& at) {
  std::lock_guard g(m_lock);
  auto it = m_entries.find(objectId);
  // Only a logout matching the stored login time removes the entry, so a late logout from an older
  // connection leaves a newer login in place.
  if (it != m_entries.end() && it->second == at) m_entries.erase(it);
}

bool TConnectedObjects::isConnected(int objectId) const {
  std::lock_guard g(m_lock);
  return m_entries.count(objectId) > 0;
}

int TConnectedObjects::count() const {
  std::lock_guard g(m_lock);
  return static_cast<int>(m_entries.size());
}

void TV5Counters::loginFailure(int delta) {
  std::lock_guard g(m_lock);
  m_loginFailures += delta;
}
void TV5Counters::socketClosed() {
  std::lock_guard g(m_lock);
  ++m_socketClosed;
}
void TV5Counters::timeOutClosed() {
  std::lock_guard g(m_lock);
  ++m_timeOutClosed;
}
int TV5Counters::loginFailures() const {
  std::lock_guard g(m_lock);
  return m_loginFailures;
}
int TV5Counters::socketClosedCount() const {
  std::lock_guard g(m_lock);
  return m_socketClosed;
}
int TV5Counters::timeOutClosedCount() const {
  std::lock_guard g(m_lock);
  return m_timeOutClosed;
}

TObjConnectionMGR& ObjConnectionMGR() {
  static TObjConnectionMGR m;
  return m;
}
TConnectedObjects& ConnectedObjects() {
  static TConnectedObjects l;
  return l;
}
TV5Counters& V5Counters() {
  static TV5Counters c;
  return c;
}
