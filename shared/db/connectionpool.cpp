/*
 * Lends database connections, reusing idle ones kept in Pool, and counts the ones currently lent
 * in LockedCount. CS guards both, along with the last error text. lockConnection takes an idle
 * connection or opens a new one outside the lock, and unlockConnection returns it. query, execute
 * and executeAffected each borrow once, return the connection and keep the failure text.
 */
#include "shared/db/connectionpool.h"

#include <QThread>

TDBConnectionPool::TDBConnectionPool(const TDBParams& params) : m_params(params) {}

TDBConnectionPool::~TDBConnectionPool() {
  // Waits at most 21 × 50 ms, about one second, for lent connections to come back, then clears the
  // idle ones either way.
  for (int i = 0; i < 21 && lockedCount() > 0; ++i) QThread::msleep(50);
  std::lock_guard lock(CS);
  Pool.clear();
}

std::unique_ptr<TDBConnection> TDBConnectionPool::lockConnection() {
  std::unique_ptr<TDBConnection> conn;
  {
    std::lock_guard lock(CS);
    // Counted before opening, so lockedCount includes connections still logging in; the count is
    // undone on failure.
    ++LockedCount;
    if (!Pool.empty()) {
      conn = std::move(Pool.front());
      Pool.pop_front();
    }
  }
  // Opening happens outside the lock so that one slow log-in does not stall the others.
  bool ok = false;
  if (conn) {
    ok = conn->ensureConnected();
  } else {
    conn = std::make_unique<TDBConnection>();
    // A new connection gets the pool's cp1251 setting before it connects.
    conn->setCp1251Texts(m_cp1251);
    ok = conn->MyConnectDB(m_params);
  }
  if (!ok) {
    std::lock_guard lock(CS);
    // The failed connection is freed when conn goes out of scope; only its error text is kept.
    m_error = conn->lastError();
    --LockedCount;
    return nullptr;
  }
  return conn;
}

void TDBConnectionPool::unlockConnection(std::unique_ptr<TDBConnection> connection) {
  std::lock_guard lock(CS);
  // The count drops even for a null connection, so each successful lockConnection needs exactly
  // one unlock.
  --LockedCount;
  if (!connection) return;
  // A dropped connection is freed, never pooled; so is one beyond the idle limit.
  if (static_cast<int>(Pool.size()) < kMaxIdle && connection->linkAlive())
    Pool.push_back(std::move(connection));
}

TIterator TDBConnectionPool::query(const QString& sql, const TSqlParams& params, bool* ok) {
  TIterator it;
  bool done = false;
  if (auto conn = lockConnection()) {
    done = conn->open(sql, params, &it);
    if (!done) {
      std::lock_guard lock(CS);
      m_error = conn->lastError();
    }
    unlockConnection(std::move(conn));
  }
  if (ok) *ok = done;
  return it;
}

bool TDBConnectionPool::execute(const QString& sql, const TSqlParams& params) {
  auto conn = lockConnection();
  if (!conn) return false;
  const bool done = conn->exec(sql, params);
  if (!done) {
    std::lock_guard lock(CS);
    m_error = conn->lastError();
  }
  unlockConnection(std::move(conn));
  return done;
}

qint64 TDBConnectionPool::executeAffected(const QString& sql, const TSqlParams& params) {
  auto conn = lockConnection();
  if (!conn) return 0;
  qint64 affected = 0;
  // A failure returns 0, the same value as a statement that changed no rows; lastError tells the
  // two apart.
  if (!conn->exec(sql, params, &affected)) {
    std::lock_guard lock(CS);
    m_error = conn->lastError();
    affected = 0;
  }
  unlockConnection(std::move(conn));
  return affected;
}

int TDBConnectionPool::lockedCount() const {
  std::lock_guard lock(CS);
  return LockedCount;
}

int TDBConnectionPool::idleCount() const {
  std::lock_guard lock(CS);
  return static_cast<int>(Pool.size());
}

QString TDBConnectionPool::lastError() const {
  std::lock_guard lock(CS);
  return m_error;
}
