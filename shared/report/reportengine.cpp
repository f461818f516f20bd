/*
 * Lays out a report template into pages. Layout compiles every expression of the template into a
 * TReportScript. A layout pass then flows bands down the page: title, column header, group headers
 * and footers as keys change, data band, summary. Page headers and footers are added at each
 * break, and each finished page goes to a sink. Variables, aggregates, the current row and the
 * page number are shared with band expressions through the script. prepare must run once before
 * any pass; run adds a counting pass, with rows spooled, when the template needs the total page
 * count.
 */
#include "shared/report/reportengine.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "shared/db/sqlscanner.h"
#include "shared/report/reportformat.h"
#include "shared/report/reportscript.h"
#include "shared/report/reportspool.h"

namespace {

// Progress is reported on data rows 0, 250, 500 and so on.
constexpr int kProgressEvery = 250;

struct CompiledElement {
  const TReportElementSpec* spec = nullptr;
  TCompiledText text;
  // -1 means no expression; otherwise the value is the handle returned by TReportScript::compile.
  int colorIf = -1;
  int backgroundIf = -1;
  std::shared_ptr<const TReportChartData> chart;  // filled at the first use
};

struct CompiledBand {
  const TReportBandSpec* spec = nullptr;
  int printIf = -1;
  QVector<CompiledElement> elements;
};

struct Aggregate {
  const TReportAggregateSpec* spec = nullptr;
  int expr = -1;
  int resetLevel = -1;  // group index, -1: never
  double sum = 0;
  qint64 count = 0;
  std::optional<double> min, max;
  void reset() {
    sum = 0;
    count = 0;
    min.reset();
    max.reset();
  }
  // Any function other than count, sum, avg and min yields the maximum; avg, min and max stay null
  // until a number arrives.
  QVariant value() const {
    const QString& f = spec->function;
    if (f == u"count") return count;
    if (f == u"sum") return sum;
    if (f == u"avg") return count ? QVariant(sum / double(count)) : QVariant();
    if (f == u"min") return min ? QVariant(*min) : QVariant();
    return max ? QVariant(*max) : QVariant();
  }
};

// Counts pages without keeping them (the first pass of "page N of M").
class CountingSink final : public TReportPageSink {
 public:
  bool addPage(TReportPage&&) override {
    ++pages;
    return true;
  }
  int pages = 0;
};

class Layout {
 public:
  Layout(const TReportTemplate& t, TReportDataAccess& data, const TReportRunOptions& o)
      : m_t(t), m_data(data), m_o(o) {}

  TResult prepare() {
    m_pageSize = m_t.page.sizeMm();
    for (const auto& v : m_t.variables) {
      QVariant value = v.value;
      // A template variable takes the value of an option with the same name, compared
      // case-insensitively with the last match winning, converted to its declared type. Options
      // that no template variable declares are set unchanged.
      for (auto it = m_o.variables.cbegin(); it != m_o.variables.cend(); ++it)
        if (it.key().compare(v.name, Qt::CaseInsensitive) == 0) value = it.value();
      m_script.setVariable(v.name, TypedReportValue(v.type, value));
    }
    for (auto it = m_o.variables.cbegin(); it != m_o.variables.cend(); ++it)
      if (!m_t.findVariable(it.key())) m_script.setVariable(it.key(), it.value());
    m_script.setVariable(QStringLiteral("Page"), 1);
    // TotalPages stays 0 until setTotalPages runs after the counting pass.
    m_script.setVariable(QStringLiteral("TotalPages"), 0);
    m_script.setVariable(QStringLiteral("ReportName"), m_t.name);
    m_script.setVariable(QStringLiteral("Now"), QDateTime::currentDateTime());

    for (const auto& g : m_t.groups) {
      QString e;
      const int k = m_script.compile(g.key, &e);
      if (k < 0) return fail(g.line, e);
      m_groupKeys << k;
    }
    for (const auto& a : m_t.aggregates) {
      Aggregate agg;
      agg.spec = &a;
      if (!a.expression.isEmpty()) {
        QString e;
        agg.expr = m_script.compile(a.expression, &e);
        if (agg.expr < 0) return fail(a.line, e);
      }
      for (int i = 0; i < m_t.groups.size(); ++i)
        if (m_t.groups[i].name == a.reset) agg.resetLevel = i;
      m_aggs << agg;
      // Each aggregate's name is defined in the script from the start, with its empty value.
      m_script.setVariable(a.name, agg.value());
    }
    for (const auto& b : m_t.bands) {
      CompiledBand cb;
      cb.spec = &b;
      QString e;
      if (!b.printIf.isEmpty() && (cb.printIf = m_script.compile(b.printIf, &e)) < 0) return fail(b.line, e);
      for (const auto& el : b.elements) {
        CompiledElement ce;
        ce.spec = &el;
        if (el.kind == TReportItem::Kind::Text && !m_script.compileText(el.text, &ce.text, &e)) return fail(el.line, e);
        if (!el.colorIf.isEmpty() && (ce.colorIf = m_script.compile(el.colorIf, &e)) < 0) return fail(el.line, e);
        if (!el.backgroundIf.isEmpty() && (ce.backgroundIf = m_script.compile(el.backgroundIf, &e)) < 0)
          return fail(el.line, e);
        cb.elements << ce;
      }
      m_bands << cb;
    }
    // find takes the first band of each kind. Group bands are looked up per group in group order,
    // so m_groupHeaders[g] and m_groupFooters[g] may be null.
    m_title = find(TBandKind::Title);
    m_pageHeader = find(TBandKind::PageHeader);
    m_columnHeader = find(TBandKind::ColumnHeader);
    m_data_ = find(TBandKind::Data);
    m_summary = find(TBandKind::Summary);
    m_pageFooter = find(TBandKind::PageFooter);
    m_noData = find(TBandKind::NoData);
    for (const auto& g : m_t.groups) {
      m_groupHeaders << find(TBandKind::GroupHeader, g.name);
      m_groupFooters << find(TBandKind::GroupFooter, g.name);
    }
    // Every band must fit on an empty page.
    const double room = m_pageSize.height() - m_t.page.top - m_t.page.bottom - height(m_pageFooter) -
                        height(m_pageHeader) - height(m_columnHeader);
    for (const auto& b : m_bands)
      if (b.spec->kind != TBandKind::PageHeader && b.spec->kind != TBandKind::PageFooter &&
          b.spec->kind != TBandKind::ColumnHeader && b.spec->height > room + 1e-9)
        return fail(b.spec->line, QStringLiteral("the band is higher than the room on a page"));
    // Charts read their queries now: while the data query streams its rows the link is busy.
    for (auto& b : m_bands)
      for (auto& ce : b.elements)
        if (ce.spec->kind == TReportItem::Kind::Chart)
          if (const TResult r = chart(ce); !r) return r;
    return {};
  }

  // The second pass of a report that counts its pages reads the rows the first kept.
  TResult keepRowsForSecondPass() {
    // Opened before the first pass, so readRows writes each streamed row into it.
    m_spool = std::make_unique<TReportRowSpool>();
    if (!m_spool->open()) return TResult::Fail(m_t.name, m_spool->error());
    return {};
  }

  TResult layout(TReportPageSink& sink, bool countOnly) {
    // Resets all per-pass state so one Layout can run the counting pass and then the real one.
    m_sink = &sink;
    m_countOnly = countOnly;
    m_pageNo = 0;
    m_rowNo = 0;
    m_havePage = false;
    m_columnHeaderDone = false;
    for (auto& a : m_aggs) a.reset();
    pushAggregates();
    m_script.setColumns(nullptr);
    m_script.setRow(nullptr);
    // The first page starts before the title, so the title sits below the page header.
    TResult r = startPage();
    if (!r) return r;
    if (m_title && !(r = place(*m_title))) return r;
    if (m_data_) {
      m_index = 0;
      m_prevKeys.clear();
      if (!(r = readRows())) return r;
      // When the query returned no rows, the NoData band is placed instead.
      if (m_index == 0 && m_noData && !(r = place(*m_noData))) return r;
      if (m_index > 0) {
        // After the last row, every group footer closes, innermost first, while the script still
        // reads the last row's copy.
        for (int g = m_groupKeys.size() - 1; g >= 0; --g)
          if (!(r = groupFooter(g))) return r;
        if (!m_countOnly && m_o.progress && !m_o.progress(m_index, m_index)) return cancelled();
      }
    }
    if (m_summary && !(r = place(*m_summary))) return r;
    return endPage();
  }

  int pages() const { return m_pageNo; }
  void setTotalPages(int n) { m_script.setVariable(QStringLiteral("TotalPages"), n); }

 private:
  TResult fail(int line, const QString& what) const {
    return TResult::Fail(QStringLiteral("%1:%2").arg(m_t.name).arg(line), what);
  }
  TResult cancelled() const { return TResult::Fail(m_t.name, QString::fromUtf8(kReportCancelled)); }
  // The data rows, one at a time: from the database, or from the spool the first pass filled.
  TResult readRows() {
    // The spool is read only once a pass has filled it; on the first pass m_total stays 0, so
    // progress gets 0 as the total.
    const bool fromSpool = m_spool && m_spoolFilled;
    m_total = fromSpool ? int(m_spool->rows()) : 0;
    if (fromSpool) {
      m_script.setColumns(&m_columns);
      if (!m_spool->rewind()) return TResult::Fail(m_t.name, m_spool->error());
      // Sized to the column names kept from the first pass.
      TDBRow row(size_t(m_columns.size()));
      while (m_spool->read(&row))
        if (const TResult r = onRow(row); !r) return r;
      if (!m_spool->error().isEmpty()) return TResult::Fail(m_t.name, m_spool->error());
      return {};
    }
    TResult failed;
    TDBRowReceiver to;
    to.columns = [this](const QStringList& columns) {
      m_columns = columns;
      m_script.setColumns(&m_columns);
    };
    to.row = [&](const TDBRow& row) {
      // On the first pass of a counted report, each row is spooled before it is laid out;
      // returning false stops the stream.
      if (m_spool && !m_spool->write(row)) failed = TResult::Fail(m_t.name, m_spool->error());
      else failed = onRow(row);
      return failed.ok();
    };
    const TResult r = runQuery(*m_t.findQuery(m_data_->spec->query), to);
    // The receiver's own failure is checked first, so its message wins over the one from the
    // query.
    if (!failed) return failed;
    if (!r) return r;
    // Set only after a complete read.
    m_spoolFilled = m_spool != nullptr;
    return {};
  }

  // One data row: group footers and headers where a key changes, totals, the data band. Fields
  // are read from a copy of the row kept until the next one: the footers of a changed key read
  // the row before, and the bands after the last row still see it.
  TResult onRow(const TDBRow& in) {
    if (m_o.progress && m_index % kProgressEvery == 0 && !m_o.progress(m_index, m_total)) return cancelled();
    // Two copies alternate by parity: row 5 goes into copy 1 while copy 0 still holds row 4 for
    // the footers.
    TDBRow& cur = m_rowCopies[m_index % 2];
    const TDBRow& prev = m_rowCopies[(m_index + 1) % 2];
    CopyRow(in, &cur);
    m_script.setRow(&cur);
    QVector<QVariant> keys;
    for (int g = 0; g < m_groupKeys.size(); ++g) {
      QString e;
      keys << m_script.value(m_groupKeys[g], &e);
      if (!e.isEmpty()) return fail(m_t.groups[g].line, e);
    }
    TResult r;
    // changed is the first group whose key differs, and keys.size() means none did. E.g. keys
    // (A,x) then (A,y) give changed 1, so only the inner footer and header print.
    int changed = keys.size();
    if (m_index == 0) {
      changed = 0;
      // The column header prints once, before the first group header; startPage repeats it on
      // later pages.
      if (m_columnHeader && !m_columnHeaderDone && !(r = place(*m_columnHeader))) return r;
      m_columnHeaderDone = true;
    } else {
      for (int g = 0; g < keys.size(); ++g)
        if (keys[g] != m_prevKeys[g]) {
          changed = g;
          break;
        }
    }
    if (m_index > 0 && changed < keys.size()) {
      // Footers of the groups that end read the previous row.
      m_script.setRow(&prev);
      for (int g = keys.size() - 1; g >= changed; --g)
        if (!(r = groupFooter(g))) return r;
      m_script.setRow(&cur);
    }
    // Aggregates are reset and headers printed from the changed group inward, so a header sees its
    // totals already cleared.
    for (int g = changed; g < keys.size(); ++g) {
      for (auto& a : m_aggs)
        if (a.resetLevel == g) a.reset();
      pushAggregates();
      if (!(r = groupHeader(g))) return r;
    }
    m_prevKeys = keys;
    ++m_index;
    // accumulate runs after the headers and before the data band, so the data band sees totals
    // that include this row.
    if (!(r = accumulate())) return r;
    return place(*m_data_);
  }

  // Copies the values into the buffers dst already has, so that a row copied over the one
  // before allocates nothing once the buffers are big enough.
  static void CopyRow(const TDBRow& src, TDBRow* dst) {
    // A null value in src becomes null in dst; otherwise dst keeps its buffer and only resizes it.
    dst->resize(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
      auto& d = (*dst)[i];
      if (!src[i]) {
        d.reset();
        continue;
      }
      if (!d) d.emplace();
      d->resize(src[i]->size());
      if (!src[i]->isEmpty()) std::memcpy(d->data(), src[i]->constData(), size_t(src[i]->size()));
    }
  }

  const CompiledBand* find(TBandKind kind, const QString& group = QString()) const {
    for (const auto& b : m_bands)
      if (b.spec->kind == kind && b.spec->group == group) return &b;
    return nullptr;
  }
  static double height(const CompiledBand* b) { return b ? b->spec->height : 0; }
  // Lowest point a flowing band may reach: above the bottom margin and the page footer.
  double bottomLimit() const { return m_pageSize.height() - m_t.page.bottom - height(m_pageFooter); }

  TResult queryParams(const TReportQuerySpec& q, QString* sqlOut, TSqlParams* paramsOut) {
    // SQL given in the options under the query's name replaces the template's.
    const QString sql = m_o.querySql.contains(q.name) ? m_o.querySql.value(q.name) : q.sql;
    if (sql.trimmed().isEmpty()) return fail(q.line, QStringLiteral("query %1 has no statement").arg(q.name));
    TSqlParams params;
    // Each :name is bound from the option parameters first, then from a script variable, then as
    // null if allowed; otherwise the query fails.
    for (const QString& name : SqlParamNames(sql)) {
      if (const QVariant* p = FindSqlParam(m_o.params, name)) {
        params.insert(name, *p);
        continue;
      }
      const QVariant v = m_script.variable(name);
      if (v.isValid()) params.insert(name, v);
      else if (m_o.nullForMissingParams) params.insert(name, QVariant());
      else return fail(q.line, QStringLiteral("no value for the parameter :%1").arg(name));
    }
    *sqlOut = sql;
    *paramsOut = params;
    return {};
  }

  TResult runQuery(const TReportQuerySpec& q, TIterator* out) {
    QString sql;
    TSqlParams params;
    if (const TResult r = queryParams(q, &sql, &params); !r) return r;
    const TResult r = m_data.query(q.database, sql, params, out);
    if (!r) return fail(q.line, r.error());
    return {};
  }

  TResult runQuery(const TReportQuerySpec& q, const TDBRowReceiver& to) {
    QString sql;
    TSqlParams params;
    if (const TResult r = queryParams(q, &sql, &params); !r) return r;
    const TResult r = m_data.stream(q.database, sql, params, to, nullptr);
    if (!r) return fail(q.line, r.error());
    return {};
  }

  void pushAggregates() {
    for (const auto& a : m_aggs) m_script.setVariable(a.spec->name, a.value());
  }

  TResult accumulate() {
    for (auto& a : m_aggs) {
      // Without an expression, the aggregate counts rows.
      if (a.expr < 0) {
        ++a.count;
        continue;
      }
      QString e;
      const QVariant v = m_script.value(a.expr, &e);
      if (!e.isEmpty()) return fail(a.spec->line, e);
      if (a.spec->function == u"count") {
        // With an expression, count counts rows whose value is non-null and not empty as text.
        if (v.isValid() && !v.isNull() && !v.toString().isEmpty()) ++a.count;
        continue;
      }
      double d;
      // Values that are not numbers are skipped by sum, avg, min and max.
      if (!ReportNumber(v, &d)) continue;
      a.sum += d;
      ++a.count;
      if (!a.min || d < *a.min) a.min = d;
      if (!a.max || d > *a.max) a.max = d;
    }
    pushAggregates();
    return {};
  }

  TResult groupHeader(int g) {
    const CompiledBand* b = m_groupHeaders[g];
    if (!b) return {};
    // newPage breaks only when the page already holds a placed band, so a group starting on a
    // fresh page gets no blank page before it.
    if (b->spec->newPage && !m_pageEmpty) {
      TResult r = endPage();
      if (!r) return r;
      if (!(r = startPage())) return r;
    }
    return place(*b);
  }
  TResult groupFooter(int g) { return m_groupFooters[g] ? place(*m_groupFooters[g]) : TResult(); }

  TResult startPage() {
    ++m_pageNo;
    m_page = TReportPage();
    m_page.number = m_pageNo;
    m_page.size = m_pageSize;
    m_havePage = true;
    m_y = m_t.page.top;
    m_script.setVariable(QStringLiteral("Page"), m_pageNo);
    TResult r;
    if (m_pageHeader && !(r = put(*m_pageHeader, m_y))) return r;
    m_y += height(m_pageHeader);
    // The column header repeats on pages after the first once it has printed; on page 1 it is
    // placed by onRow.
    if (m_columnHeader && m_columnHeaderDone && m_pageNo > 1) {
      if (!(r = put(*m_columnHeader, m_y))) return r;
      m_y += height(m_columnHeader);
    }
    // Header bands don't count: m_pageEmpty stays true until place puts a band.
    m_pageEmpty = true;
    return {};
  }

  TResult endPage() {
    if (!m_havePage) return {};
    TResult r;
    // The footer goes at bottomLimit, in the space kept for it above the bottom margin.
    if (m_pageFooter && !(r = put(*m_pageFooter, bottomLimit()))) return r;
    m_havePage = false;
    // A sink that refuses the page ends the run as cancelled.
    if (!m_sink->addPage(std::move(m_page))) return cancelled();
    return {};
  }

  // A band in the flow: on this page when it fits, else on the next.
  TResult place(const CompiledBand& b) {
    // A band whose printIf is false takes no space.
    if (b.printIf >= 0) {
      QString e;
      const bool show = m_script.truth(b.printIf, &e);
      if (!e.isEmpty()) return fail(b.spec->line, e);
      if (!show) return {};
    }
    TResult r;
    // The 1e-9 tolerance keeps a band that fits exactly from being pushed to the next page by
    // rounding.
    if (m_y + b.spec->height > bottomLimit() + 1e-9) {
      if (!(r = endPage())) return r;
      if (!(r = startPage())) return r;
    }
    if (!(r = put(b, m_y))) return r;
    m_y += b.spec->height;
    m_pageEmpty = false;
    return {};
  }

  // The band's items at height y of the current page.
  TResult put(const CompiledBand& b, double y) {
    // m_rowNo counts every band put, in both passes, and numbers the items; the counting pass
    // stops here.
    ++m_rowNo;
    if (m_countOnly) return {};
    const QString bandName = BandKindName(b.spec->kind);
    for (const auto& ce : b.elements) {
      const TReportElementSpec& el = *ce.spec;
      TReportItem item;
      item.kind = el.kind;
      item.rect = el.rect.translated(m_t.page.left, y);
      item.style = el.style;
      item.band = bandName;
      item.row = m_rowNo;
      QString e;
      switch (el.kind) {
        case TReportItem::Kind::Text:
          item.text = m_script.text(ce.text, el.format, &e);
          break;
        case TReportItem::Kind::Picture: {
          const QFileInfo fi(el.text);
          // Relative picture paths are resolved against the folder of the template file.
          item.text = fi.isAbsolute() || m_t.path.isEmpty() ? el.text
                                                            : QFileInfo(m_t.path).absolutePath() + u'/' + el.text;
          break;
        }
        case TReportItem::Kind::Line:
          break;
        case TReportItem::Kind::Chart: {
          // chart fills the element's cache, which the const loop reaches through this cast.
          const TResult r = chart(const_cast<CompiledElement&>(ce));
          if (!r) return r;
          item.chart = ce.chart;
          break;
        }
      }
      // Colour expressions run only when the item had no error; an empty result keeps the style's
      // colour.
      if (e.isEmpty() && ce.colorIf >= 0) colour(ce.colorIf, &item.style.color, &e);
      if (e.isEmpty() && ce.backgroundIf >= 0) colour(ce.backgroundIf, &item.style.background, &e);
      if (!e.isEmpty()) return fail(el.line, e);
      m_page.items.push_back(std::move(item));
    }
    return {};
  }

  void colour(int expr, QColor* out, QString* error) {
    const QVariant v = m_script.value(expr, error);
    const QString name = v.toString().trimmed();
    if (!error->isEmpty() || name.isEmpty()) return;
    const QColor c = QColor::fromString(name);
    if (c.isValid()) *out = c;
    else *error = QStringLiteral("unknown colour \"%1\"").arg(name);
  }

  TResult chart(CompiledElement& ce) {
    // A chart's query runs once per Layout; later puts reuse its data.
    if (ce.chart) return {};
    const TReportElementSpec& el = *ce.spec;
    TIterator it;
    const TResult r = runQuery(*m_t.findQuery(el.query), &it);
    if (!r) return r;
    auto data = std::make_shared<TReportChartData>();
    data->type = el.chartType;
    data->title = el.title;
    const TDBResult* res = it.result();
    const int cat = res ? res->columnIndex(el.category) : -1;
    // Named fields must exist in the result; with no result at all, the chart stays empty.
    if (res && cat < 0) return fail(el.line, QStringLiteral("the query has no field %1").arg(el.category));
    QVector<int> cols;
    for (const QString& v : el.values) {
      const int c = res ? res->columnIndex(v) : -1;
      if (res && c < 0) return fail(el.line, QStringLiteral("the query has no field %1").arg(v));
      cols << c;
      data->seriesNames << v;
      data->values << QVector<double>();
    }
    if (res)
      for (const auto& row : res->rows) {
        // Null cells become an empty category or a value of 0.
        data->categories << (row[size_t(cat)] ? QString::fromUtf8(*row[size_t(cat)]) : QString());
        for (int s = 0; s < cols.size(); ++s)
          data->values[s] << (row[size_t(cols[s])] ? row[size_t(cols[s])]->toDouble() : 0.0);
      }
    ce.chart = data;
    return {};
  }

  const TReportTemplate& m_t;
  TReportDataAccess& m_data;
  const TReportRunOptions& m_o;
  TReportScript m_script;
  QVector<int> m_groupKeys;
  QVector<Aggregate> m_aggs;
  QVector<CompiledBand> m_bands;
  const CompiledBand *m_title = nullptr, *m_pageHeader = nullptr, *m_columnHeader = nullptr, *m_data_ = nullptr,
                     *m_summary = nullptr, *m_pageFooter = nullptr, *m_noData = nullptr;
  QVector<const CompiledBand*> m_groupHeaders, m_groupFooters;
  QStringList m_columns;
  TDBRow m_rowCopies[2];
  QVector<QVariant> m_prevKeys;
  int m_index = 0;  // data rows so far in this pass
  int m_total = 0;  // data rows in all, when known (0: not yet)
  std::unique_ptr<TReportRowSpool> m_spool;
  bool m_spoolFilled = false;
  QSizeF m_pageSize;
  TReportPageSink* m_sink = nullptr;
  bool m_countOnly = false;
  TReportPage m_page;
  bool m_havePage = false;
  bool m_pageEmpty = true;
  bool m_columnHeaderDone = false;
  double m_y = 0;
  int m_pageNo = 0;
  int m_rowNo = 0;
};

}  // namespace

// Converts by declared type, working on the trimmed text. integer and number parse it or return
// the value unchanged, e.g. " 42 " as integer becomes 42. date and datetime try the listed formats
// in order, and date keeps only the date. Other types are returned as given.
QVariant TypedReportValue(const QString& type, const QVariant& value) {
  if (!value.isValid() || value.isNull()) return value;
  const QString t = value.toString().trimmed();
  if (type == u"integer") {
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? QVariant(n) : value;
  }
  if (type == u"number") {
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? QVariant(d) : value;
  }
  if (type == u"datetime" || type == u"date") {
    if (value.metaType().id() == QMetaType::QDateTime || value.metaType().id() == QMetaType::QDate) return value;
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "dd.MM.yyyy HH:mm:ss", "yyyy-MM-dd HH:mm", "dd.MM.yyyy HH:mm",
                          "yyyy-MM-dd", "dd.MM.yyyy"}) {
      const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
      if (d.isValid()) return type == u"date" ? QVariant(d.date()) : QVariant(d);
    }
    return value;
  }
  return value;
}

TResult TReportEngine::run(const TReportRunOptions& options, TReportPageSink& sink) {
  Layout layout(m_tmpl, m_data, options);
  TResult r = layout.prepare();
  if (!r) return r;
  // Templates that show the total page count are laid out twice: first counting pages with the
  // rows spooled, then for real with TotalPages set and the rows read back from the spool.
  if (m_tmpl.usesTotalPages()) {
    if (!(r = layout.keepRowsForSecondPass())) return r;
    CountingSink counter;
    if (!(r = layout.layout(counter, true))) return r;
    layout.setTotalPages(counter.pages);
  }
  return layout.layout(sink, false);
}
