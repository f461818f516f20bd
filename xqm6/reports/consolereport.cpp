/*
 * Adapts a report template to the console's conventions. load() takes the statement from the
 * variable ds1_SQL or ds1_SQL_mysql and requires a query named ds1. restrictTo() adds the user's
 * object filter to templates under reports/Общие/объект. The asks* methods decide which dialogs to
 * show. options() then builds run options that replace ds1's SQL and bind Param1, xdate1/xdate2
 * and the row's parameters. InsertObjectFilter finds the outermost select's clauses with words(),
 * which tracks bracket depth.
 */
#include "xqm6/reports/consolereport.h"

#include <QDateTime>

#include "shared/db/sqlscanner.h"

namespace {

const QString kStatement = QStringLiteral("ds1_SQL");
const QString kStatementMySql = QStringLiteral("ds1_SQL_mysql");
const QString kParam = QStringLiteral("Param1");
const QString kParamText = QStringLiteral("Param1_Text");
const QString kPeriodStart = QStringLiteral("НачалоПериода");
const QString kPeriodEnd = QStringLiteral("КонецПериода");

// A keyword of the statement at nesting depth 0 (outside quotes, comments and brackets).
struct Word {
  QString lower;
  qsizetype start;
  qsizetype end;
  int depth;
};

QList<Word> words(const QString& sql) {
  QList<Word> out;
  TSqlScanner s(sql);
  int depth = 0;
  while (s.next()) {
    // Only code pieces are scanned, so keywords inside quotes or comments are ignored. Depth
    // carries over from one piece to the next.
    if (s.kind() != TSqlPiece::Code) continue;
    const QStringView code = s.text();
    const qsizetype base = s.position();
    qsizetype i = 0;
    while (i < code.size()) {
      const QChar c = code[i];
      if (c == u'(') ++depth;
      else if (c == u')') depth = qMax(0, depth - 1);
      if (c.isLetter() || c == u'_') {
        qsizetype j = i;
        while (j < code.size() && (code[j].isLetterOrNumber() || code[j] == u'_')) ++j;
        // start and end are offsets into the whole statement: the piece's position plus the offset
        // within the piece.
        out.push_back({code.mid(i, j - i).toString().toLower(), base + i, base + j, depth});
        i = j;
        continue;
      }
      ++i;
    }
  }
  return out;
}

QDateTime periodDateTime(const QDate& d, const QString& hhmm, int seconds) {
  const QTime t = QTime::fromString(hhmm.trimmed(), QStringLiteral("hh:mm"));
  // An unparsable time counts as 00:00. seconds lets the end of a period reach :59, so 23:59 means
  // 23:59:59.
  return QDateTime(d, QTime(t.isValid() ? t.hour() : 0, t.isValid() ? t.minute() : 0, seconds));
}

}  // namespace

QString InsertObjectFilter(const QString& sql, const QString& filter) {
  // A blank filter, no select at all, or no from at the chosen depth leaves the statement
  // unchanged.
  if (filter.trimmed().isEmpty()) return sql;
  const QList<Word> w = words(sql);
  // The outermost select: the first select at the smallest depth.
  int depth = -1;
  for (const Word& x : w)
    if (x.lower == u"select" && (depth < 0 || x.depth < depth)) depth = x.depth;
  if (depth < 0) return sql;
  qsizetype from = -1, where = -1, tail = -1;
  bool seenSelect = false;
  for (const Word& x : w) {
    if (x.depth != depth) continue;
    if (x.lower == u"select") seenSelect = true;
    if (!seenSelect) continue;
    // Only the first from, the first where after it and the first closing keyword after from are
    // used. A union ends the clause, so only the first branch is filtered.
    if (x.lower == u"from" && from < 0) from = x.end;
    else if (x.lower == u"where" && from >= 0 && where < 0) where = x.end;
    else if ((x.lower == u"group" || x.lower == u"having" || x.lower == u"order" || x.lower == u"limit" ||
              x.lower == u"union") && from >= 0 && tail < 0)
      tail = x.start;
  }
  if (from < 0) return sql;
  QString out = sql;
  // Later positions first, so earlier ones stay where they were.
  if (where >= 0) {
    // Example: with filter F, "select a from t where x=1 order by a" becomes "... where F and x=1
    // ...". Without a where, "select a from t order by a" gets " where F " inserted before order.
    out.insert(where, QStringLiteral(" ") + filter + QStringLiteral(" and "));
  } else {
    const qsizetype at = tail >= 0 ? tail : out.size();
    out.insert(at, QStringLiteral(" where ") + filter + QStringLiteral(" "));
  }
  out.insert(from, u' ');
  return out;
}

bool IsRestrictedReportPath(const QString& path) {
  QString p = path;
  // Backslashes are normalised, so Windows paths match too; the comparison ignores case.
  p.replace(u'\\', u'/');
  return p.contains(QStringLiteral("reports/Общие/объект"), Qt::CaseInsensitive);
}

TSqlParams ParamsForStatement(const QString& sql, const TConsoleReportParams& params) {
  TSqlParams out;
  for (const auto& [name, value] : params)
    if (sql.contains(u':' + name + u')')) out.insert(name, value);
  return out;
}

QString PeriodStartText(const TConsolePeriod& p) {
  return periodDateTime(p.from, p.fromTime, 0).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
QString PeriodEndText(const TConsolePeriod& p) {
  return periodDateTime(p.to, p.toTime, 59).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

TResult TConsoleReport::load(const QString& path) {
  m_path = path;
  // m_path is set even when loading fails.
  const TResult r = TReportTemplate::load(path, &m_tmpl);
  if (!r) return r;
  m_statement.clear();
  // ds1_SQL is preferred; ds1_SQL_mysql is used only when ds1_SQL is absent.
  if (const auto* v = m_tmpl.findVariable(kStatement)) m_statement = v->value;
  else if (const auto* v2 = m_tmpl.findVariable(kStatementMySql)) m_statement = v2->value;
  if (!m_statement.isEmpty() && !m_tmpl.findQuery(QStringLiteral("ds1")))
    return TResult::Fail(m_tmpl.name, QStringLiteral("the template has ds1_SQL but no query ds1"));
  return {};
}

// A parameter is asked for only when both Param1 and Param1_Text are declared; the same
// both-required rule holds for the period.
bool TConsoleReport::asksParameter() const { return m_tmpl.declares(kParam) && m_tmpl.declares(kParamText); }
QString TConsoleReport::parameterQuestion() const {
  const auto* v = m_tmpl.findVariable(kParamText);
  return v ? v->value : QString();
}
QString TConsoleReport::parameterDefault() const {
  const auto* v = m_tmpl.findVariable(kParam);
  return v ? v->value : QString();
}
bool TConsoleReport::asksPeriod() const { return m_tmpl.declares(kPeriodStart) && m_tmpl.declares(kPeriodEnd); }

void TConsoleReport::restrictTo(const TXqmUser& user) {
  const QString filter = user.objectFilter();
  // Nothing changes for users without a filter, for templates without a statement, or for paths
  // outside reports/Общие/объект.
  if (filter.isEmpty() || m_statement.isEmpty() || !IsRestrictedReportPath(m_path)) return;
  m_statement = InsertObjectFilter(m_statement, filter);
}

TReportRunOptions TConsoleReport::options(const std::optional<QString>& answer, const std::optional<TConsolePeriod>& period,
                                          const TConsoleReportParams& params) const {
  TReportRunOptions o;
  // The console's older reports left unset parameters NULL.
  o.nullForMissingParams = true;
  // Without a statement, the template runs with its own queries and no bound values.
  if (m_statement.isEmpty()) return o;
  o.querySql.insert(QStringLiteral("ds1"), m_statement);
  if (answer) {
    // An empty answer is bound as "?".
    const QString a = answer->isEmpty() ? QStringLiteral("?") : *answer;
    o.params.insert(kParam, a);
    o.variables.insert(kParam, a);
  }
  if (period) {
    const QString start = PeriodStartText(*period), end = PeriodEndText(*period);
    // The period text is parsed back into QDateTime for binding as xdate1 and xdate2. The
    // variables get the same text wrapped in single quotes.
    o.params.insert(QStringLiteral("xdate1"), QDateTime::fromString(start, QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    o.params.insert(QStringLiteral("xdate2"), QDateTime::fromString(end, QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    o.variables.insert(kPeriodStart, u'\'' + start + u'\'');
    o.variables.insert(kPeriodEnd, u'\'' + end + u'\'');
  }
  const TSqlParams fromRow = ParamsForStatement(m_statement, params);
  // The row's parameters are added last, after Param1 and the period values.
  for (auto it = fromRow.cbegin(); it != fromRow.cend(); ++it) o.params.insert(it.key(), it.value());
  return o;
}
