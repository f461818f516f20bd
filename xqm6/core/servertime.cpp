/*
 * Measures how far the database server's clock is from the local one, by asking the server for
 * current_timestamp once per measure call.
 */
#include "xqm6/core/servertime.h"

#include "shared/db/dbconnection.h"

bool TMyServer::measure(TDBConnection& conn) {
  m_offset = 0;
  TIterator it;
  if (!conn.open(QStringLiteral("select current_timestamp as T"), {}, &it) || !it.next()) return false;
  const QDateTime server = it.getDateTime(QStringLiteral("T"));
  const QDateTime local = QDateTime::currentDateTime();
  if (!server.isValid()) return false;
  // Positive when the server is ahead: server 12:00:05 against local 12:00:00 gives 5.
  m_offset = local.secsTo(server);
  return true;
}
