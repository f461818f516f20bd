#include "shared/report/reportdata.h"

TResult TReportDatabases::query(const QString& database, const QString& sql, const TSqlParams& params, TIterator* out) {
  TDBConnection* c = database == u"second" ? m_second : m_main;
  if (!c) return TResult::Fail(database, QStringLiteral("the second database is not connected"));
  if (!c->open(sql, params, out)) return TResult::Fail(database, c->lastError());
  return {};
}
