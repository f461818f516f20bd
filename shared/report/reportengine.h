#pragma once
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "shared/db/sqlparams.h"
#include "shared/report/reportdata.h"
#include "shared/report/reportpage.h"
#include "shared/report/reporttemplate.h"
#include "shared/result/result.h"

// The text of a run that the user (or a sink) stopped.
inline const char kReportCancelled[] = "Построение отчета прервано";

struct TReportRunOptions {
  // Values of variables (declared ones get their type; others are added as they are).
  QVariantMap variables;
  // Query parameters; they come before variables of the same name.
  TSqlParams params;
  // Statements that replace a query's own, by query name (the console's "ds1_SQL").
  QHash<QString, QString> querySql;
  // A parameter with no value binds NULL instead of failing (the console's reports do that).
  bool nullForMissingParams = false;
  // Told rows done and rows in all (0 while not yet known: rows are read as they come) every few
  // hundred rows; false cancels the run.
  std::function<bool(int done, int total)> progress;
};

// Lays a template out into pages. Bands have fixed heights, so the pages of a report that prints
// "page N of M" are counted in a first pass that evaluates only group keys and conditions; each
// finished page then goes to the sink, which may draw it and let it go. The data rows are
// streamed from the database and held one at a time; a report with two passes keeps them in a
// temporary file for the second, so the query runs once and memory does not grow with the rows.
class TReportEngine {
 public:
  TReportEngine(const TReportTemplate& tmpl, TReportDataAccess& data) : m_tmpl(tmpl), m_data(data) {}
  // A failure names the template and the line of the part that failed.
  TResult run(const TReportRunOptions& options, TReportPageSink& sink);

 private:
  const TReportTemplate& m_tmpl;
  TReportDataAccess& m_data;
};

// Variable values typed as the template declares them (texts "yyyy-MM-dd HH:mm:ss" or
// "dd.MM.yyyy HH:mm:ss" for date-times); an unknown type leaves the value as it is.
QVariant TypedReportValue(const QString& type, const QVariant& value);
