/*
 * Runs report queries. The default TReportDataAccess::stream runs query, then hands the receiver
 * the column names and each row in turn. TReportDatabases sends both calls to the main or second
 * connection by name.
 */
#include "shared/report/reportdata.h"

TResult TReportDataAccess::stream(const QString& database, const QString& sql, const TSqlParams& params,
                                  const TDBRowReceiver& to, bool* stopped) {
  // *stopped becomes true only when the receiver returns false for a row.
  if (stopped) *stopped = false;
  TIterator it;
  const TResult r = query(database, sql, params, &it);
  if (!r) return r;
  const TDBResult* all = it.result();
  // columns is called even when there is no result, and then gets an empty list.
  if (to.columns) to.columns(all ? all->columns : QStringList());
  if (all)
    for (const TDBRow& row : all->rows)
      if (!to.row(row)) {
        if (stopped) *stopped = true;
        break;
      }
  return r;
}

TResult TReportDatabases::query(const QString& database, const QString& sql, const TSqlParams& params, TIterator* out) {
  // Any name other than second selects the main connection.
  TDBConnection* c = connection(database);
  if (!c) return TResult::Fail(database, QStringLiteral("the second database is not connected"));
  if (!c->open(sql, params, out)) return TResult::Fail(database, c->lastError());
  return {};
}

TResult TReportDatabases::stream(const QString& database, const QString& sql, const TSqlParams& params,
                                 const TDBRowReceiver& to, bool* stopped) {
  TDBConnection* c = connection(database);
  if (!c) return TResult::Fail(database, QStringLiteral("the second database is not connected"));
  if (!c->stream(sql, params, to, stopped)) return TResult::Fail(database, c->lastError());
  return {};
}
