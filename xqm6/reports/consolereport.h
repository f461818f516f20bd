#pragma once
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>
#include <optional>

#include "shared/report/reportengine.h"
#include "shared/report/reporttemplate.h"
#include "xqm6/core/xqmuser.h"

// A report the console runs from its menus: the template, the statement that feeds its data set
// ds1 (the variable "ds1_SQL", else "ds1_SQL_mysql"), and what it asks the operator.
// Parameters passed from the window: (field name in lower case, integer value).
using TConsoleReportParams = QList<QPair<QString, qint64>>;

struct TConsolePeriod {
  QDate from, to;
  QString fromTime = QStringLiteral("00:00");  // "hh:mm", MaskEdit1
  QString toTime = QStringLiteral("23:59");    // MaskEdit2
};

class TConsoleReport {
 public:
  // Loads the template (errors name the template and line).
  TResult load(const QString& path);
  const TReportTemplate& tmpl() const { return m_tmpl; }
  QString path() const { return m_path; }
  // The feeding statement, empty when the template has neither variable.
  QString statement() const { return m_statement; }
  // "Param1" and "Param1_Text" both declared: the question and the proposed answer.
  bool asksParameter() const;
  QString parameterQuestion() const;
  QString parameterDefault() const;
  // "НачалоПериода" and "КонецПериода" both declared.
  bool asksPeriod() const;

  // For a user who sees only linked objects, templates under reports/Общие/объект* get that
  // user's object filter in the statement.
  void restrictTo(const TXqmUser& user);
  // The run: the parameter answer (nullopt when not asked), the period (nullopt when not asked)
  // and the window's row.
  TReportRunOptions options(const std::optional<QString>& answer, const std::optional<TConsolePeriod>& period,
                            const TConsoleReportParams& params) const;

 private:
  QString m_path;
  TReportTemplate m_tmpl;
  QString m_statement;
};

// The restricted user's filter in a statement: one blank after the "from" of the outermost
// select (nested selects skipped) and the filter as an extra condition of its where clause
// (a where clause is added before group by / having / order by / limit when there is none).
QString InsertObjectFilter(const QString& sql, const QString& filter);
// True when the path lies under reports/Общие/объект (ignoring case, either slash).
bool IsRestrictedReportPath(const QString& path);
// The passed parameters whose name occurs in the statement as ":" + name + ")".
TSqlParams ParamsForStatement(const QString& sql, const TConsoleReportParams& params);
// "dd.MM.yyyy hh:mm:00" and "dd.MM.yyyy hh:mm:59" of a period.
QString PeriodStartText(const TConsolePeriod& p);
QString PeriodEndText(const TConsolePeriod& p);
