/*
 * Hands out one waiting sgn row at a time inside a database transaction. The constructor opens the
 * transaction and locks the row. The caller then either marks the row through mark(), which
 * commits, or lets it go through release() or destruction, which roll back. Each object serves one
 * row and one decision.
 */
#include "gathex/serial/forwardqueue.h"

#include "shared/log/logger.h"

namespace {
// Rows another forwarder holds are skipped, not waited for.
const QString kTakeSql = QStringLiteral(
    "select id,str2,str1 from sgn where (id_pr=1)and( OCTET_LENGTH(str2) > 0 )and(not (str2 is null))"
    "and( OCTET_LENGTH(str1) > 0 )and(not (str1 is null)) order by id limit 1 for update skip locked");
const QString kMarkSql = QStringLiteral("update sgn set id_pr=:id_pr where id=:id");
}  // namespace

TForwardTake::TForwardTake(TDBConnection& db, TLogger& log, const QString& fetchSource)
    : m_db(db), m_log(log) {
  m_tx = std::make_unique<TDBTransaction>(db);
  TIterator rows;
  // On failure the transaction is dropped, so a later mark() returns false without touching the
  // database.
  if (!m_tx->started() || !db.open(kTakeSql, {}, &rows)) {
    log.WriteErrorFrom(db.lastError(), fetchSource);
    m_tx.reset();
    return;
  }
  m_ok = true;
  // When no row waits, ok() stays true and the id stays 0.
  if (rows.next()) {
    m_id = rows.getInt64(QStringLiteral("id"));
    m_str1 = rows.getString(QStringLiteral("str1"));
    m_str2 = rows.getString(QStringLiteral("str2"));
  }
}

bool TForwardTake::mark(int idPr, const QString& source) {
  if (!m_tx) return false;
  // The commit runs only when the update succeeded; either failure is logged below.
  const bool done = m_db.exec(kMarkSql, {{QStringLiteral("id_pr"), idPr}, {QStringLiteral("id"), m_id}}) &&
                    m_tx->commit();
  if (!done) m_log.WriteErrorFrom(m_db.lastError(), source);
  m_tx.reset();  // rolls back what was not committed
  return done;
}

void TForwardTake::release() { m_tx.reset(); }
