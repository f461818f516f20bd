#pragma once
#include <QString>
#include <functional>
#include <mutex>

#include "shared/db/connectionpool.h"

class TServiceLog;

// The service's database: pooled connections (texts not reduced to cp1251: the queue tables are
// UTF-8), their failures written to the service log.
class TBridgellDatabase {
 public:
  TBridgellDatabase(const TDBParams& params, TServiceLog& log);

  // Runs work on a pooled connection. A connection that cannot be opened, or work that fails,
  // is logged as "DB ERROR: ..." and gives false.
  bool withConnection(const std::function<bool(TDBConnection&)>& work);

 private:
  TDBConnectionPool m_pool;
  TServiceLog& m_log;
  std::mutex m_errLock;
  bool m_noConnectionLogged = false;
};
