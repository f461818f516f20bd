#include "bridgell/core/database.h"

#include "bridgell/core/servicelog.h"

TBridgellDatabase::TBridgellDatabase(const TDBParams& params, TServiceLog& log) : m_pool(params), m_log(log) {
  m_pool.setCp1251Texts(false);
}

bool TBridgellDatabase::withConnection(const std::function<bool(TDBConnection&)>& work) {
  auto conn = m_pool.lockConnection();
  if (!conn) {
    std::lock_guard lock(m_errLock);
    // One line per outage, not one per second of it.
    if (!m_noConnectionLogged) m_log.write(QStringLiteral("DB ERROR: ") + m_pool.lastError());
    m_noConnectionLogged = true;
    return false;
  }
  {
    std::lock_guard lock(m_errLock);
    m_noConnectionLogged = false;
  }
  bool ok = false;
  try {
    ok = work(*conn);
  } catch (const std::exception& e) {
    // A row read by a name its result lacks unwinds to here: the connection's work ends with it.
    conn->close();
    m_log.write(QStringLiteral("DB ERROR: ") + QString::fromUtf8(e.what()));
    m_pool.unlockConnection(std::move(conn));
    return false;
  }
  if (!ok && !conn->lastError().isEmpty())
    m_log.write(QStringLiteral("DB ERROR: ") + conn->lastError().simplified());
  m_pool.unlockConnection(std::move(conn));
  return ok;
}
