/*
 * Two ways of writing rows into a MySQL table behind the TRowSink interface: begin(), then add()
 * for each row, flush() at each batch and finish() at the end. TLoadDataSink builds tab-separated
 * cp1251 text and hands each batch to its loader thread, which writes a data file and runs LOAD
 * DATA LOCAL INFILE on it. The copy thread and the loader share the in-flight batch, the busy
 * flag, the row count of ended loads and the first error, all under m_lock. TInsertSink keeps the
 * rows and turns them into multi-row INSERT IGNORE statements at flush time.
 */
#include "migrato/core/rowsink.h"

#include "migrato/core/loadformat.h"
#include "migrato/core/names.h"
#include "migrato/core/tempfolder.h"
#include "shared/db/dbconnection.h"
#include "shared/text/cp1251.h"

namespace {
// Only the first five warning texts of a table are kept; the count includes every warning.
constexpr int kWarningTextsKept = 5;
// A statement is run once its text reaches 4 << 20 = 4194304 characters.
constexpr qsizetype kInsertStatementBytes = 4 << 20;
}  // namespace

// Adds the count of the last statement's warnings, then fetches texts only while fewer than five
// are held.
void TRowSink::collectWarnings(TDBConnection& my) {
  TIterator count = my.select(QStringLiteral("SELECT @@warning_count"));
  if (!count.next()) return;
  const qint64 n = count.getInt64(0);
  if (n <= 0) return;
  m_warnings += n;
  if (m_warningTexts.size() >= kWarningTextsKept) return;
  TIterator it = my.select(QStringLiteral("SHOW WARNINGS LIMIT %1").arg(kWarningTextsKept));
  while (it.next() && m_warningTexts.size() < kWarningTextsKept) m_warningTexts << it.getString(QStringLiteral("Message"));
}

// m_loader is declared last, so the mutex, condition variable and flags exist before the thread
// starts and waits on them.
TLoadDataSink::TLoadDataSink(TDBConnection& my, const QString& folder)
    : m_my(my), m_folder(folder), m_loader([this] { loaderLoop(); }) {}

TLoadDataSink::~TLoadDataSink() {
  {
    std::lock_guard lock(m_lock);
    m_quit = true;
  }
  m_wake.notify_all();
  m_loader.join();  // a load that runs is let to end: the server cannot be interrupted mid-file
}

void TLoadDataSink::begin(const QString& table, const QList<TSinkColumn>& columns) {
  qint64 ignored = 0;
  // Waits for the previous table's last load and throws away its row count and error, which then
  // get cleared.
  settle(&ignored, nullptr);
  {
    std::lock_guard lock(m_lock);
    m_loaded = 0;
    m_loadError.clear();
  }
  resetWarnings();
  m_table = table;
  m_columns = columns;
  m_data.clear();
  m_rows = 0;
  QStringList targets, binaries;
  for (const TSinkColumn& c : columns) {
    if (c.kind == TValueKind::Binary) {
      // A binary column loads into the user variable @hex_N, and the SET clause stores UNHEX of
      // that variable in the column.
      const QString var = QStringLiteral("@hex_%1").arg(binaries.size());
      targets << var;
      binaries << MySqlName(c.name) + QStringLiteral(" = UNHEX(") + var + QLatin1Char(')');
    } else {
      targets << MySqlName(c.name);
    }
  }
  // The clauses here must match the text add() writes: tab between fields, backslash escapes, no
  // enclosing quotes, CRLF at each line end, cp1251 bytes.
  m_statementTail = QStringLiteral(" INTO TABLE ") + MySqlName(table) +
                    QStringLiteral(" CHARACTER SET cp1251 FIELDS TERMINATED BY '\\t' ENCLOSED BY '' ESCAPED BY '\\\\' "
                                   "LINES TERMINATED BY '\\r\\n' (") +
                    targets.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (!binaries.isEmpty()) m_statementTail += QStringLiteral(" SET ") + binaries.join(QStringLiteral(", "));
}

void TLoadDataSink::add(const TRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) m_data.append('\t');
    // Field i takes the kind of column i, so each row must follow the column order given to
    // begin().
    AppendLoadField(m_data, m_columns[static_cast<qsizetype>(i)].kind, row[i]);
  }
  m_data.append(kLoadLineEnd, 2);
  ++m_rows;
}

bool TLoadDataSink::settle(qint64* written, QString* error) {
  std::unique_lock lock(m_lock);
  // The returned count covers only loads that ended. m_loadError is not cleared here, so after one
  // failure every later flush and finish also fails until begin().
  m_wake.wait(lock, [this] { return !m_busy; });
  *written = m_loaded;
  m_loaded = 0;
  if (m_loadError.isEmpty()) return true;
  if (error) *error = m_loadError;
  return false;
}

bool TLoadDataSink::flush(qint64* written, QString* error) {
  // Waiting first allows at most one load to run while the next batch is collected. On failure the
  // collected rows are dropped.
  if (!settle(written, error)) {
    m_data.clear();
    m_rows = 0;
    return false;
  }
  if (m_rows == 0) return true;
  const qsizetype capacity = m_data.capacity();
  {
    std::lock_guard lock(m_lock);
    // The buffer is moved rather than copied. The new buffer reserves the old capacity, so a batch
    // of the same size does not grow it again.
    m_inFlight = std::move(m_data);
    m_inFlightTable = m_table;
    m_inFlightTail = m_statementTail;
    m_busy = true;
  }
  m_wake.notify_all();
  m_data = QByteArray();
  m_data.reserve(capacity);
  m_rows = 0;
  return true;
}

// before holds the loads that ended before the last batch was handed over, and after holds that
// last batch, so the two together cover every row of the table.
bool TLoadDataSink::finish(qint64* written, QString* error) {
  qint64 before = 0;
  if (!flush(&before, error)) return false;
  qint64 after = 0;
  const bool ok = settle(&after, error);
  *written = before + after;
  return ok;
}

void TLoadDataSink::loaderLoop() {
  std::unique_lock lock(m_lock);
  for (;;) {
    // A quit request does not stop a batch already handed over: while m_busy is set the batch is
    // loaded, and the thread returns only on a later wake with nothing to load.
    m_wake.wait(lock, [this] { return m_quit || m_busy; });
    if (!m_busy) return;  // quit with nothing to load
    const QByteArray data = std::move(m_inFlight);
    const QString table = m_inFlightTable, tail = m_inFlightTail;
    // The lock is released during the load so the copy thread can keep adding rows to m_data.
    lock.unlock();
    qint64 written = 0;
    QString error;
    bool ok = false;
    // Exceptions are caught so the thread goes on, and m_busy is always cleared below, so settle()
    // cannot wait forever.
    try {
      ok = load(data, table, tail, &written, &error);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("Unknown failure of the bulk load");
    }
    lock.lock();
    m_loaded += written;
    // Only the first failure's text is kept.
    if (!ok && m_loadError.isEmpty()) m_loadError = error;
    m_busy = false;
    m_wake.notify_all();
  }
}

bool TLoadDataSink::load(const QByteArray& data, const QString& table, const QString& tail, qint64* written,
                         QString* error) {
  TDataFile file(m_folder, table);
  if (!file.write(data, error)) return false;
  // The file path is passed as a bound parameter. written receives the row count the server
  // reports for the load.
  if (!m_my.exec(QStringLiteral("LOAD DATA LOCAL INFILE :file") + tail, {{QStringLiteral("file"), file.path()}}, written)) {
    if (error) *error = m_my.lastError();
    return false;
  }
  collectWarnings(m_my);
  return true;
}

TInsertSink::TInsertSink(TDBConnection& my) : m_my(my) {}

void TInsertSink::begin(const QString& table, const QList<TSinkColumn>& columns) {
  resetWarnings();
  m_columns = columns;
  m_rows.clear();
  QStringList names;
  for (const TSinkColumn& c : columns) names << MySqlName(c.name);
  // IGNORE: a row MySQL refuses is skipped with a warning, as the bulk load does it.
  m_head = QStringLiteral("INSERT IGNORE INTO ") + MySqlName(table) + QStringLiteral(" (") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
}

void TInsertSink::add(const TRow& row) { m_rows.push_back(row); }

// The loop stops at the first statement MySQL refuses, and the rows not yet sent are dropped with
// the others when m_rows is cleared.
bool TInsertSink::flush(qint64* written, QString* error) {
  *written = 0;
  QString sql;
  auto run = [&]() {
    qint64 n = 0;
    const bool ok = m_my.exec(sql, {}, &n);
    if (!ok && error) *error = m_my.lastError();
    if (ok) {
      *written += n;
      collectWarnings(m_my);
    }
    sql.clear();
    return ok;
  };
  bool ok = true;
  for (const TRow& row : m_rows) {
    QString values = QStringLiteral("(");
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) values += QLatin1Char(',');
      const std::optional<QByteArray>& v = row[i];
      if (!v) values += QStringLiteral("NULL");
      else if (m_columns[static_cast<qsizetype>(i)].kind == TValueKind::Binary) values += m_my.literal(*v);
      else values += m_my.literal(cp1251::decode(*v));
    }
    values += QLatin1Char(')');
    sql += (sql.isEmpty() ? m_head : QStringLiteral(",")) + values;
    // The size is checked after the tuple is appended, so a statement can pass the limit by one
    // tuple.
    if (sql.size() >= kInsertStatementBytes && !(ok = run())) break;
  }
  if (ok && !sql.isEmpty()) ok = run();
  m_rows.clear();
  return ok;
}

bool LocalInfileUsable(TDBConnection& my, QString* why) {
  TIterator it = my.select(QStringLiteral("SELECT @@GLOBAL.local_infile"));
  if (!it.next()) {
    if (why) *why = my.lastError();
    return false;
  }
  if (it.getInt(0) == 1) return true;
  // When the setting is off it tries to switch it on. Refusal yields false with the server's error
  // attached.
  if (my.exec(QStringLiteral("SET GLOBAL local_infile = 1"))) return true;
  if (why) *why = QStringLiteral("local_infile is off on the server: ") + my.lastError();
  return false;
}
