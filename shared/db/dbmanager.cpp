/*
 * Shares a few database connections among many threads. TDBManager keeps a list of TDBConMgr
 * entries, each counting the users holding a slot on it and serialising their statements with a
 * use lock. The order of calls is MyGetPooledConnection (takes a slot), enter, the statement,
 * leave, then MyLeaveConnection (gives the slot back); onPooled follows it for MyExecSQL and
 * MyOpenIterator. A connection's errors only grow; once past its limit it refuses work and, when
 * nobody holds it, is removed from the list.
 */
#include "shared/db/dbmanager.h"

#include <algorithm>
#include <atomic>

#include "shared/log/logger.h"

const char* const kTooManyDbErrors = "Слишком много ошибок при работе с БД";

TDBConMgr::TDBConMgr(int capacity, TLogger& log)
    : m_conn(std::make_unique<TDBConnection>()), m_log(log), m_capacity(capacity) {}

TDBConMgr::~TDBConMgr() = default;

bool TDBConMgr::connect(const TDBParams& params) {
  std::lock_guard login(DBLoginLock());
  return m_conn->MyConnectDB(params);
}

// The limit is at least 10: with capacity 4 it is 10 and the eleventh error makes the connection
// broken; with capacity 25 it is 25.
int TDBConMgr::errorLimit() const { return std::max(m_capacity, 10); }

int TDBConMgr::users() const {
  std::lock_guard lock(m_slotLock);
  return m_users;
}

int TDBConMgr::errors() const {
  std::lock_guard lock(m_slotLock);
  return m_errors;
}

bool TDBConMgr::enter() {
  // The error count is checked before blocking; the lock may then wait while another user's
  // statement runs on this connection.
  if (errors() > errorLimit()) return false;
  m_useLock.lock();
  return true;
}

bool TDBConMgr::leave() {
  // The lock is released whatever the outcome; the return value only reports whether the
  // connection has since passed its error limit.
  m_useLock.unlock();
  return errors() <= errorLimit();
}

void TDBConMgr::addError(const QString& message) {
  {
    // Counted under the slot lock, while logging happens outside it so that slot bookkeeping is
    // not held up by the log.
    std::lock_guard lock(m_slotLock);
    ++m_errors;
  }
  m_log.WriteErrorFrom(message, QStringLiteral("TDBConMgr.addError"));
}

bool TDBConMgr::tryTakeSlot() {
  std::lock_guard lock(m_slotLock);
  // Refused when broken or full: with capacity 4 a fifth concurrent user is turned away here.
  if (m_errors > errorLimit() || m_users >= m_capacity) return false;
  ++m_users;
  return true;
}

bool TDBConMgr::takeSlotBeyondCapacity() {
  std::lock_guard lock(m_slotLock);
  // Capacity is ignored; only the error limit still applies.
  if (m_errors > errorLimit()) return false;
  ++m_users;
  return true;
}

bool TDBConMgr::idle() const { return users() == 0; }

qint64 TDBConMgr::idleMs() const {
  std::lock_guard lock(m_slotLock);
  // Returns 0 while the connection has users or before its first user has ever left, because the
  // timer starts only at that moment.
  return m_users == 0 && m_idleSince.isValid() ? m_idleSince.elapsed() : 0;
}

bool TDBConMgr::broken() const { return errors() > errorLimit(); }

void MyLeaveConnection(TDBConMgr* mgr) {
  if (!mgr) return;
  std::lock_guard lock(mgr->m_slotLock);
  // The count never drops below zero, and the idle timer restarts each time the last user leaves.
  if (mgr->m_users > 0 && --mgr->m_users == 0) mgr->m_idleSince.start();
}

TDBManager::TDBManager(int dbConnections, TLogger& log, const TDBParams& params)
    : m_capacity(std::max(1, dbConnections)), m_log(log), m_params(params), m_ownParams(true) {}

TDBManager::TDBManager(int dbConnections, TLogger& log)
    : m_capacity(std::max(1, dbConnections)), m_log(log), m_ownParams(false) {}

TDBManager::~TDBManager() = default;

int TDBManager::size() const {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_list.size());
}

TDBConMgr* TDBManager::MyGetPooledConnection() {
  std::lock_guard lock(m_lock);
  try {
    TDBConMgr* taken = nullptr;
    // One pass under the manager lock: until a slot is taken, idle broken connections are dropped;
    // after one is taken, later idle connections idle for at least m_idleKeepMs are closed. With
    // the default 0 every later idle connection goes, since idleMs() is at least 0.
    for (auto it = m_list.begin(); it != m_list.end();) {
      TDBConMgr* entry = it->get();
      if (!taken) {
        if (entry->tryTakeSlot()) {
          taken = entry;
        } else if (entry->idle() && entry->broken()) {
          it = m_list.erase(it);  // broken and unused: drop it, a fresh one replaces it
          continue;
        }
      } else if (entry->idle() && entry->idleMs() >= m_idleKeepMs) {
        it = m_list.erase(it);  // an extra idle connection is closed (once idle long enough)
        continue;
      }
      ++it;
    }
    if (taken) return taken;
    // At the ceiling no connection is opened: the least used one takes another user, who waits
    // for its statements in turn rather than fail.
    if (m_maxConnections > 0 && static_cast<int>(m_list.size()) >= m_maxConnections) {
      TDBConMgr* least = nullptr;
      for (const auto& entry : m_list)
        if (!entry->broken() && (!least || entry->users() < least->users())) least = entry.get();
      if (least && least->takeSlotBeyondCapacity()) return least;
    }
    // A new connection is opened only when no slot was free and no ceiling forced sharing.
    // Process-wide parameters are read at every open, so a change to them reaches the connections
    // opened afterwards.
    auto fresh = std::make_unique<TDBConMgr>(m_capacity, m_log);
    if (!fresh->connect(m_ownParams ? m_params : ProcessDBParams())) {
      WriteRoutineError(m_log, QStringLiteral("MyGetPooledConnection"),
                        QStringLiteral("Не могу подключиться к БД! ") + fresh->connection().lastError());
      return nullptr;
    }
    // Its slot is taken before it joins the list, so no other thread can see it without this
    // caller's user.
    fresh->tryTakeSlot();
    m_list.push_back(std::move(fresh));
    return m_list.back().get();
  } catch (const std::exception& e) {
    WriteRoutineError(m_log, QStringLiteral("MyGetPooledConnection"), QString::fromUtf8(e.what()));
    return nullptr;
  }
}

namespace {
// Atomic so that threads may read the pointer while start-up sets it; the pointer does not own the
// manager.
std::atomic<TDBManager*> g_manager{nullptr};

// Runs fn(connection) on a pooled connection, between enter and leave; the slot is always
// given back.
template <class Fn>
bool onPooled(TDBManager& manager, const QString& routine, Fn fn) {
  TDBConMgr* mgr = manager.MyGetPooledConnection();
  // With no connection there is no slot to give back, so it returns at once.
  if (!mgr) return false;
  bool ok = false;
  if (mgr->enter()) {
    // The error text is taken while the use lock is held: after leave() another thread may
    // already be running its own statement on this connection.
    QString error;
    try {
      ok = fn(mgr->connection());
      if (!ok) error = mgr->connection().lastError();
    } catch (const std::exception& e) {
      // The connection is closed after an exception so that its state is not trusted; the next
      // statement reconnects through ensureConnected() because it opened once before.
      mgr->connection().close();
      error = QString::fromUtf8(e.what());
    } catch (...) {
      mgr->connection().close();
      error = QStringLiteral("unknown exception");
    }
    mgr->leave();
    if (!ok) {
      // Logged and counted after leave(), so other users are not kept waiting; the added error may
      // push the connection past its limit.
      WriteRoutineError(manager.log(), routine, error);
      mgr->addError(routine + QStringLiteral(": ") + error);
    }
  } else {
    WriteRoutineError(manager.log(), routine, QString::fromUtf8(kTooManyDbErrors));
  }
  // Reached on every path that obtained a connection, including a refused enter(), so the slot is
  // always returned.
  MyLeaveConnection(mgr);
  return ok;
}
}  // namespace

TDBManager* ProcessDBManager() { return g_manager.load(); }
void SetProcessDBManager(TDBManager* manager) { g_manager.store(manager); }

TLogger& DBLog() {
  // Built at its first call and kept until the process exits.
  static TLogger log;
  return log;
}

bool MyExecSQL(TDBManager& manager, const QString& sql, const TSqlParams& params) {
  return onPooled(manager, QStringLiteral("MyExecSQL"),
                  [&](TDBConnection& c) { return c.exec(sql, params); });
}

bool MyExecSQL(const QString& sql, const TSqlParams& params) {
  TDBManager* m = ProcessDBManager();
  // Fails without a manager rather than opening a connection of its own.
  return m && MyExecSQL(*m, sql, params);
}

TIterator MyOpenIterator(TDBManager& manager, const QString& sql, const TSqlParams& params,
                         bool* ok) {
  TIterator it;
  const bool done = onPooled(manager, QStringLiteral("MyOpenIterator"),
                             [&](TDBConnection& c) { return c.open(sql, params, &it); });
  // The flag reports whether the statement ran; an empty iterator alone cannot tell a failure from
  // no rows.
  if (ok) *ok = done;
  return it;
}

TIterator MyOpenIterator(const QString& sql, const TSqlParams& params, bool* ok) {
  TDBManager* m = ProcessDBManager();
  if (!m) {
    if (ok) *ok = false;
    return {};
  }
  return MyOpenIterator(*m, sql, params, ok);
}
