/*
 * Reads one select page by page, in one of two ways. With a key column, each page is its own
 * "SELECT FIRST n … ORDER BY key" query that starts after the last key of the page before. Without
 * one, a single provider cursor is opened on the first call and fetched n rows at a time.
 * m_started and m_done hold the state between calls, and an empty page tells the caller the select
 * is over.
 */
#include "migrato/core/rowreader.h"

#include "shared/db/dbconnection.h"
#include "shared/db/firebirdprovider.h"

// qMax keeps the page at one row or more, so a zero or negative pageRows still makes progress.
TRowReader::TRowReader(TDBConnection& fb, TFirebirdProvider& provider, const QString& columns,
                       const QString& from, const QString& keyColumn, int keyIndex, int pageRows)
    : m_fb(fb), m_provider(provider), m_columns(columns), m_from(from), m_key(keyColumn),
      m_keyIndex(keyIndex), m_pageRows(qMax(1, pageRows)) {}

TRowReader::~TRowReader() = default;

bool TRowReader::next(TDBResult* rows, QString* error) {
  *rows = TDBResult();
  // After the end or after any failure, every further call returns true with an empty page.
  if (m_done) return true;
  if (m_key.isEmpty()) {
    if (!m_started) {
      m_started = true;
      const TResult opened = m_provider.openCursor(
          QStringLiteral("SELECT ") + m_columns + QStringLiteral(" FROM ") + m_from, &m_cursor);
      if (!opened) {
        if (error) *error = opened.error();
        m_done = true;
        return false;
      }
    }
    const TResult fetched = m_cursor->fetch(m_pageRows, rows);
    if (!fetched) {
      if (error) *error = fetched.error();
      m_cursor.reset();
      m_done = true;
      return false;
    }
    // The fetch that reaches the end can still carry rows, so they are returned now and the next
    // call yields the empty page.
    if (m_cursor->atEnd()) {
      m_cursor.reset();
      m_done = true;
    }
    return true;
  }
  QString sql = QStringLiteral("SELECT FIRST %1 ").arg(m_pageRows) + m_columns + QStringLiteral(" FROM ") + m_from;
  // The first query has no WHERE. Example with pageRows 3 and keys 1, 2, 5, 7: the first page
  // reads 1, 2, 5; the next adds "WHERE key > 5" and reads 7.
  if (m_started) {
    bool whole = false;
    const qint64 last = m_lastKey.toLongLong(&whole);
    if (!whole) {
      if (error) *error = QStringLiteral("The key column ") + m_key + QStringLiteral(" is not a whole number");
      m_done = true;
      return false;
    }
    sql += QStringLiteral(" WHERE ") + m_key + QStringLiteral(" > ") + m_fb.literal(last);
  }
  sql += QStringLiteral(" ORDER BY ") + m_key;
  m_started = true;
  // Straight to the provider: the page lands in rows without a copy.
  const TResult read = m_provider.execute(sql, rows, nullptr);
  if (!read) {
    if (error) *error = read.error();
    m_done = true;
    return false;
  }
  // A short page means nothing follows. A full final page costs one more query, which comes back
  // empty.
  if (static_cast<int>(rows->rows.size()) < m_pageRows) m_done = true;
  if (!rows->rows.empty()) {
    const auto& key = rows->rows.back()[static_cast<size_t>(m_keyIndex)];
    if (!key) {  // a key column without a value cannot carry the walk on
      if (error) *error = QStringLiteral("NULL in the key column ") + m_key;
      m_done = true;
      return false;
    }
    m_lastKey = *key;
  }
  return true;
}
