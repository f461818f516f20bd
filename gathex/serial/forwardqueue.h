#pragma once
#include <QString>
#include <memory>

#include "shared/db/dbconnection.h"

class TLogger;

// The oldest stored event waiting to be forwarded (id_pr = 1, both texts present), taken for
// one forwarder: the row stays locked inside a transaction until it is marked (and committed)
// or let go (rolled back), and other forwarders skip it meanwhile, so a row goes to one
// forwarder of a kind only once.
class TForwardTake {
 public:
  // Opens the transaction and takes the row; ok() is false when the database failed (logged
  // with the given source), row() is 0 when nothing waits.
  TForwardTake(TDBConnection& db, TLogger& log, const QString& fetchSource);
  TForwardTake(const TForwardTake&) = delete;
  TForwardTake& operator=(const TForwardTake&) = delete;

  bool ok() const { return m_ok; }
  qint64 id() const { return m_id; }
  QString str1() const { return m_str1; }
  QString str2() const { return m_str2; }

  // Sets id_pr and commits; on failure rolls back and logs (the row is sent again).
  bool mark(int idPr, const QString& source);
  // Lets the row go unmarked (it is taken again at a later pass).
  void release();

 private:
  TDBConnection& m_db;
  TLogger& m_log;
  std::unique_ptr<TDBTransaction> m_tx;
  bool m_ok = false;
  qint64 m_id = 0;
  QString m_str1;
  QString m_str2;
};
