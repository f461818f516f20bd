#pragma once
#include <QElapsedTimer>
#include <QString>
#include <list>
#include <memory>
#include <mutex>

#include "shared/db/dbconnection.h"

class TLogger;

// One shared connection of the receiving server, used by up to `capacity` threads; the use lock
// makes it run one statement at a time. Its errors only grow: past the limit (the larger of
// capacity and 10) it refuses work and the manager replaces it once nobody holds it.
class TDBConMgr {
 public:
  TDBConMgr(int capacity, TLogger& log);
  ~TDBConMgr();

  // Opens the connection under the process-wide log-in lock.
  bool connect(const TDBParams& params);

  // Takes the use lock for one database operation; false ("Слишком много ошибок при работе с БД")
  // when the error count is past the limit.
  bool enter();
  // Gives the use lock back; false when the error count is past the limit.
  bool leave();
  void addError(const QString& message);

  TDBConnection& connection() { return *m_conn; }
  int capacity() const { return m_capacity; }
  int errorLimit() const;
  int users() const;
  int errors() const;

 private:
  friend class TDBManager;
  bool tryTakeSlot();   // under the manager's lock
  bool takeSlotBeyondCapacity();
  bool idle() const;
  bool broken() const;
  // Milliseconds since its last user left (0 while it has users).
  qint64 idleMs() const;

  std::unique_ptr<TDBConnection> m_conn;
  TLogger& m_log;
  const int m_capacity;
  int m_users = 0;
  int m_errors = 0;
  QElapsedTimer m_idleSince;  // started when the last user left
  mutable std::mutex m_slotLock;
  std::mutex m_useLock;
  friend void MyLeaveConnection(TDBConMgr* mgr);
};

extern const char* const kTooManyDbErrors;  // "Слишком много ошибок при работе с БД"

// The receiving server's list of shared connections.
class TDBManager {
 public:
  TDBManager(int dbConnections, TLogger& log, const TDBParams& params);
  TDBManager(int dbConnections, TLogger& log);  // process-wide parameters
  ~TDBManager();

  // A connection with a slot taken, or nullptr ("Не могу подключиться к БД!" in the log).
  TDBConMgr* MyGetPooledConnection();
  int size() const;
  TLogger& log() { return m_log; }
  // The most connections this manager opens (0: no ceiling). Keep it below the server's
  // max_connections; past it, new users share the least used connection.
  void setMaxConnections(int n) {
    std::lock_guard lock(m_lock);
    m_maxConnections = n;
  }
  // How long an idle extra connection is kept (0, the default: closed at the next call). Users
  // that take a slot for one operation at a time set it, or every burst of look-ups would open
  // connections again, each under the log-in lock.
  void setIdleKeepMs(int ms) {
    std::lock_guard lock(m_lock);
    m_idleKeepMs = ms;
  }

 private:
  mutable std::mutex m_lock;
  std::list<std::unique_ptr<TDBConMgr>> m_list;
  const int m_capacity;
  TLogger& m_log;
  TDBParams m_params;
  bool m_ownParams;
  int m_maxConnections = 0;
  int m_idleKeepMs = 0;
};

// Gives a slot back (users - 1).
void MyLeaveConnection(TDBConMgr* mgr);

// The process-wide manager (start-up creates it) and the database log that exists from start.
TDBManager* ProcessDBManager();
void SetProcessDBManager(TDBManager* manager);
TLogger& DBLog();

// One statement on a pooled connection; false when no connection could be had or it failed.
bool MyExecSQL(TDBManager& manager, const QString& sql, const TSqlParams& params = {});
bool MyExecSQL(const QString& sql, const TSqlParams& params = {});
// The rows of one statement on a pooled connection (an empty iterator when none could be had).
TIterator MyOpenIterator(TDBManager& manager, const QString& sql, const TSqlParams& params = {},
                         bool* ok = nullptr);
TIterator MyOpenIterator(const QString& sql, const TSqlParams& params = {}, bool* ok = nullptr);
