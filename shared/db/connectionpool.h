#pragma once
#include <QString>
#include <list>
#include <memory>
#include <mutex>

#include "shared/db/dbconnection.h"

// The pool of the console, the report tool and the gateway service: idle connections wait in
// Pool (30 at most); a connection handed out belongs to one thread until it is given back.
class TDBConnectionPool {
 public:
  static constexpr int kMaxIdle = 30;

  explicit TDBConnectionPool(const TDBParams& params);
  ~TDBConnectionPool();  // waits up to 21 x 50 ms for handed-out connections, then frees the idle

  // A connected connection, or nullptr with the error in lastError().
  std::unique_ptr<TDBConnection> lockConnection();
  void unlockConnection(std::unique_ptr<TDBConnection> connection);

  // Statement routines over a pooled connection.
  TIterator query(const QString& sql, const TSqlParams& params = {}, bool* ok = nullptr);
  bool execute(const QString& sql, const TSqlParams& params = {});
  qint64 executeAffected(const QString& sql, const TSqlParams& params = {});  // 0 on failure

  int lockedCount() const;
  int idleCount() const;
  QString lastError() const;
  TDBParams params() const { return m_params; }
  // Texts of UTF-8 tables are not reduced to cp1251 on connections of this pool.
  void setCp1251Texts(bool on) { m_cp1251 = on; }

 private:
  mutable std::mutex CS;
  std::list<std::unique_ptr<TDBConnection>> Pool;
  int LockedCount = 0;
  TDBParams m_params;
  QString m_error;
  bool m_cp1251 = true;
};
