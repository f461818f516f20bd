#pragma once
#include <QString>

#include "shared/report/reportengine.h"
#include "tests/support/testdb.h"

// A small database for the engine's tests: table t (id, grp, name, val, d) with six rows in
// two groups, and the helpers that run a template text against it.
class ReportTestDb {
 public:
  ReportTestDb();
  TestDatabase& db() { return m_db; }
  // Parses and runs a template; the pages go to doc.
  TResult run(const QString& templateText, TReportDocument* doc, const TReportRunOptions& options = {});

 private:
  TestDatabase m_db;
};

// A template from its bands and the usual head (A4, 10 mm margins, query q over t).
QString ReportTemplateText(const QString& body, const QString& query = QStringLiteral("select * from t order by grp, id"),
                           const QString& page = QStringLiteral("<page size=\"A4\" margins=\"10\"/>"));
