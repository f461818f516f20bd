/*
 * Runs statements with bound values through the client library's prepared-statement interface,
 * keeping a bounded cache of prepared handles keyed by exact SQL text on the link given to the
 * constructor. execute() gets a handle from statement(), which reuses a cached one or prepares a
 * new one and evicts the least recently used. runOnce() then checks the marker count, binds the
 * values through TBoundValues, executes, and reads every result with fetchRows() as text cells.
 * When a run fails, the handle is dropped, and it is prepared once more only if the server reports
 * that it lost the prepared form.
 */
#include "shared/db/mysqlstatements.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

namespace {

// The server dropped the prepared form (a reconnect behind our back, or a changed table it
// could not re-prepare for itself): prepare again once.
bool needsFreshStatement(unsigned code) { return code == ER_UNKNOWN_STMT_HANDLER || code == ER_NEED_REPREPARE; }

// Builds a failed Outcome from the handle's error, written as "#code message".
TMySqlStatements::Outcome failure(MYSQL_STMT* stmt) {
  TMySqlStatements::Outcome o;
  o.errorCode = mysql_stmt_errno(stmt);
  o.error = QStringLiteral("#%1 %2").arg(o.errorCode).arg(QString::fromUtf8(mysql_stmt_error(stmt)));
  return o;
}

// Zeroing first leaves the fraction and sign fields at zero. time_type tells the library whether
// to read a date or a date-time.
void setTime(MYSQL_TIME* t, const QDate& d, const QTime& time, enum_mysql_timestamp_type type) {
  std::memset(t, 0, sizeof *t);
  t->year = static_cast<unsigned>(d.year());
  t->month = static_cast<unsigned>(d.month());
  t->day = static_cast<unsigned>(d.day());
  t->hour = static_cast<unsigned>(time.hour());
  t->minute = static_cast<unsigned>(time.minute());
  t->second = static_cast<unsigned>(time.second());
  t->time_type = type;
}

// The values of one execution in the forms the client library reads. Texts are bound as UTF-8
// text, and an invalid date as an empty text, exactly as the text protocol would quote them.
class TBoundValues {
 public:
  // m_binds is sized once, before any binding, so the element pointers passed to bind() stay
  // valid.
  explicit TBoundValues(const QVariantList& values) : m_binds(values.size()) {
    for (qsizetype i = 0; i < values.size(); ++i) bind(values[i], &m_binds[static_cast<size_t>(i)]);
  }
  // Gives nullptr when there are no values; runOnce then skips mysql_stmt_bind_param.
  MYSQL_BIND* data() { return m_binds.empty() ? nullptr : m_binds.data(); }

 private:
  // The copy is kept in m_texts so that the buffer lives as long as this object, which covers the
  // execute call in runOnce.
  void text(const QByteArray& bytes, MYSQL_BIND* b, enum_field_types type = MYSQL_TYPE_STRING) {
    m_texts.push_back(bytes);
    b->buffer_type = type;
    b->buffer = const_cast<char*>(m_texts.back().constData());
    b->buffer_length = static_cast<unsigned long>(m_texts.back().size());
  }
  // Clearing the bind resets is_unsigned and the length and null pointers. Null and invalid
  // variants are sent as SQL NULL.
  void bind(const QVariant& v, MYSQL_BIND* b) {
    std::memset(b, 0, sizeof *b);
    if (v.isNull() || !v.isValid()) {
      b->buffer_type = MYSQL_TYPE_NULL;
      return;
    }
    switch (v.typeId()) {
      // Bool is sent as the integer 0 or 1.
      case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
      case QMetaType::Long: case QMetaType::Short: case QMetaType::UShort:
        m_numbers.push_back(v.toLongLong());
        b->buffer_type = MYSQL_TYPE_LONGLONG;
        b->buffer = &m_numbers.back();
        return;
      case QMetaType::ULongLong: case QMetaType::ULong:
        // The unsigned bits are stored in a long long, and is_unsigned makes the library read them
        // back as unsigned, so 2^64-1 is not sent as -1.
        m_numbers.push_back(static_cast<long long>(v.toULongLong()));
        b->buffer_type = MYSQL_TYPE_LONGLONG;
        b->is_unsigned = true;
        b->buffer = &m_numbers.back();
        return;
      case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
          b->buffer_type = MYSQL_TYPE_NULL;  // no SQL form, as with literals
          return;
        }
        m_doubles.push_back(d);
        b->buffer_type = MYSQL_TYPE_DOUBLE;
        b->buffer = &m_doubles.back();
        return;
      }
      case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (!t.isValid()) return text({}, b);
        m_times.emplace_back();
        // Whole seconds, as the literal form writes them.
        setTime(&m_times.back(), t.date(), t.time(), MYSQL_TIMESTAMP_DATETIME);
        b->buffer_type = MYSQL_TYPE_DATETIME;
        b->buffer = &m_times.back();
        return;
      }
      case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid()) return text({}, b);
        m_times.emplace_back();
        setTime(&m_times.back(), d, QTime(0, 0), MYSQL_TIMESTAMP_DATE);
        b->buffer_type = MYSQL_TYPE_DATE;
        b->buffer = &m_times.back();
        return;
      }
      // Bytes are bound unchanged as a blob instead of going through UTF-8 text.
      case QMetaType::QByteArray:
        return text(v.toByteArray(), b, MYSQL_TYPE_BLOB);
      default:
        return text(v.toString().toUtf8(), b);
    }
  }

  std::vector<MYSQL_BIND> m_binds;
  // Deques keep the addresses handed to the library while more values are added.
  std::deque<long long> m_numbers;
  std::deque<double> m_doubles;
  std::deque<MYSQL_TIME> m_times;
  std::deque<QByteArray> m_texts;
};

// Fetches every row as text, as the text protocol delivers it.
bool fetchRows(MYSQL_STMT* stmt, MYSQL_RES* meta, TDBResult* result) {
  // Each column is fetched as text into a 64-byte buffer. A longer value, such as a 200-byte text
  // whose reported length of 200 exceeds 64, is fetched again at full length with
  // mysql_stmt_fetch_column. With a null result the rows are still read, which drains the
  // statement.
  const unsigned n = mysql_num_fields(meta);
  MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  if (result) {
    *result = TDBResult();
    for (unsigned i = 0; i < n; ++i) result->columns << QString::fromUtf8(fields[i].name);
  }
  std::vector<MYSQL_BIND> out(n);
  std::vector<QByteArray> buffers(n, QByteArray(64, Qt::Uninitialized));
  std::vector<unsigned long> lengths(n, 0);
  std::vector<my_bool> nulls(n, 0), truncated(n, 0);
  for (unsigned i = 0; i < n; ++i) {
    std::memset(&out[i], 0, sizeof out[i]);
    out[i].buffer_type = MYSQL_TYPE_STRING;
    out[i].buffer = buffers[i].data();
    out[i].buffer_length = static_cast<unsigned long>(buffers[i].size());
    out[i].length = &lengths[i];
    out[i].is_null = &nulls[i];
    out[i].error = &truncated[i];
  }
  // A result without columns binds nothing.
  if (n > 0 && mysql_stmt_bind_result(stmt, out.data())) return false;
  for (;;) {
    const int rc = mysql_stmt_fetch(stmt);
    if (rc == MYSQL_NO_DATA) return true;
    // Any other code, including a truncation report, goes on to the row loop, where long values
    // are read again.
    if (rc == 1) return false;
    std::vector<std::optional<QByteArray>> row(n);
    for (unsigned i = 0; i < n; ++i) {
      if (nulls[i]) continue;
      if (lengths[i] <= static_cast<unsigned long>(buffers[i].size())) {
        row[i] = QByteArray(buffers[i].constData(), static_cast<qsizetype>(lengths[i]));
        continue;
      }
      // Longer than the buffer: read the whole value of this column once more.
      QByteArray whole(static_cast<qsizetype>(lengths[i]), Qt::Uninitialized);
      MYSQL_BIND one;
      std::memset(&one, 0, sizeof one);
      unsigned long len = 0;
      one.buffer_type = MYSQL_TYPE_STRING;
      one.buffer = whole.data();
      one.buffer_length = static_cast<unsigned long>(whole.size());
      one.length = &len;
      if (mysql_stmt_fetch_column(stmt, &one, i, 0)) return false;
      row[i] = whole;
    }
    if (result) result->rows.push_back(std::move(row));
  }
}

}  // namespace

TMySqlStatements::TMySqlStatements(st_mysql* mysql) : m_mysql(mysql) {}

TMySqlStatements::~TMySqlStatements() {
  for (Entry& e : m_entries) mysql_stmt_close(e.stmt);
}

// The search is linear on exact text, and a hit refreshes lastUse. Eviction happens only after a
// successful prepare, so a failed prepare leaves the cache unchanged.
MYSQL_STMT* TMySqlStatements::statement(const QString& sql, Outcome* outcome) {
  for (Entry& e : m_entries)
    if (e.sql == sql) {
      e.lastUse = ++m_clock;
      return e.stmt;
    }
  MYSQL_STMT* stmt = mysql_stmt_init(m_mysql);
  if (!stmt) {
    outcome->error = QStringLiteral("mysql_stmt_init failed");
    return nullptr;
  }
  const QByteArray text = sql.toUtf8();
  if (mysql_stmt_prepare(stmt, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
    *outcome = failure(stmt);
    mysql_stmt_close(stmt);
    return nullptr;
  }
  // When the cache is full, the entry with the lowest lastUse is closed. With lastUse values 3, 7
  // and 5, the entry at 3 goes.
  if (static_cast<int>(m_entries.size()) >= kMaxStatements) {
    auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    mysql_stmt_close(oldest->stmt);
    m_entries.erase(oldest);
  }
  m_entries.push_back({sql, stmt, ++m_clock});
  return stmt;
}

// Does nothing when the text is not cached.
void TMySqlStatements::forget(const QString& sql) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
    if (it->sql == sql) {
      mysql_stmt_close(it->stmt);
      m_entries.erase(it);
      return;
    }
}

TMySqlStatements::Outcome TMySqlStatements::runOnce(MYSQL_STMT* stmt, const QVariantList& values,
                                                    TDBResult* result) {
  // The marker count is checked before binding, so "a = ? and b = ?" given one value fails without
  // executing anything.
  if (mysql_stmt_param_count(stmt) != static_cast<unsigned long>(values.size())) {
    Outcome o;
    o.error = QStringLiteral("The statement has %1 markers for %2 values")
                  .arg(mysql_stmt_param_count(stmt))
                  .arg(values.size());
    return o;
  }
  TBoundValues bound(values);
  if ((!values.isEmpty() && mysql_stmt_bind_param(stmt, bound.data())) || mysql_stmt_execute(stmt))
    return failure(stmt);
  Outcome o;
  o.ok = true;
  // Both are read straight after execution, before any results are read.
  o.insertId = static_cast<qint64>(mysql_stmt_insert_id(stmt));
  o.affected = static_cast<qint64>(mysql_stmt_affected_rows(stmt));
  if (result) *result = TDBResult();
  // Every result the statement produces is read; the first with columns is the answer.
  bool answered = false;
  // Later results are read with a null result and freed, so that the statement holds nothing
  // unread when it is reused.
  for (;;) {
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(stmt)) {
      const bool fetched = fetchRows(stmt, meta, answered ? nullptr : result);
      mysql_free_result(meta);
      if (!fetched) return failure(stmt);
      // Affected becomes the row count of the first result with columns, but only when a result
      // was asked for.
      if (!answered && result) o.affected = static_cast<qint64>(result->rows.size());
      answered = true;
    }
    mysql_stmt_free_result(stmt);
    if (!mysql_stmt_more_results(stmt)) break;
    const int rc = mysql_stmt_next_result(stmt);
    if (rc > 0) return failure(stmt);
    // A negative code means there are no more results.
    if (rc < 0) break;
  }
  return o;
}

TMySqlStatements::Outcome TMySqlStatements::execute(const QString& sql, const QVariantList& values,
                                                    TDBResult* result) {
  Outcome o;
  // There are at most two attempts. If the first fails with ER_NEED_REPREPARE, forget() drops the
  // handle and the second attempt prepares it afresh. A second failure is returned as it is.
  for (int attempt = 0; attempt < 2; ++attempt) {
    MYSQL_STMT* stmt = statement(sql, &o);
    if (!stmt) return o;
    o = runOnce(stmt, values, result);
    if (o.ok) return o;
    // A failed statement may hold unread results; it is closed and prepared afresh when next used.
    forget(sql);
    // Any other error is returned after the first attempt.
    if (!needsFreshStatement(o.errorCode)) return o;
  }
  return o;
}
