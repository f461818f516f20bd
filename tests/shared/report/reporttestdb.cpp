/*
 * Builds the report engine's shared test table and runs template texts through the parser and the
 * engine. Group Альфа holds ids 1 to 3 with val 1.50, 2.50 and 3.00, so its sum is 7. Group Бета
 * holds ids 4 to 6 with 10, 20 and null, so its sum is 30. ReportTemplateText wraps a body in the
 * usual head.
 */
#include "tests/shared/report/reporttestdb.h"

#include <gtest/gtest.h>

ReportTestDb::ReportTestDb() : m_db(QStringLiteral("report"), false) {
  EXPECT_TRUE(m_db.ok()) << m_db.error().toStdString();
  // Skips table creation when the database is unusable; the failure is already reported.
  if (!m_db.ok()) return;
  EXPECT_TRUE(m_db.conn().exec(QStringLiteral(
      "create table t (id int primary key, grp varchar(20), name varchar(50), val decimal(10,2), d datetime)"
      " default charset cp1251")));
  EXPECT_TRUE(m_db.conn().exec(QStringLiteral(
      "insert into t values (1,'Альфа','один',1.50,'2024-03-01 08:00:00'),(2,'Альфа','два',2.50,'2024-03-01 09:30:00'),"
      "(3,'Альфа','три',3.00,'2024-03-02 10:00:00'),(4,'Бета','четыре',10.00,'2024-03-03 11:00:00'),"
      "(5,'Бета','пять',20.00,'2024-03-04 12:00:00'),(6,'Бета','шесть',null,'2024-03-05 13:00:00')")));
}

TResult ReportTestDb::run(const QString& text, TReportDocument* doc, const TReportRunOptions& options) {
  TReportTemplate t;
  // "test" is the template name that errors carry, as in "test:4: ...".
  TResult r = TReportTemplate::parse(text, QStringLiteral("test"), &t);
  if (!r) return r;
  TReportDatabases data(&m_db.conn());
  TReportEngine engine(t, data);
  return engine.run(options, *doc);
}

QString ReportTemplateText(const QString& body, const QString& query, const QString& page) {
  return QStringLiteral("<report>\n%1\n<query name=\"q\">%2</query>\n%3\n</report>\n")
      .arg(page, query.toHtmlEscaped(), body);
}
