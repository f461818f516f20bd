/*
 * Implements TDBConnection over one engine provider chosen when the connection is built. A
 * statement's named parameters are either turned into literals and spliced into the text (run,
 * stream) or mapped to "?" markers and sent beside a cached positional form (runPrepared). Before
 * anything reaches the provider, readyToRun() checks the link and reconnects with the stored
 * parameters, except inside a transaction. Every failed log-in or statement leaves its text in
 * m_error and adds one to a process-wide counter. TDBTransaction drives begin, commit and rollback
 * so that a guard left without commit rolls back.
 */
#include "shared/db/dbconnection.h"

#include <atomic>

#include "shared/db/firebirdprovider.h"
#include "shared/db/mysqlprovider.h"
#include "shared/text/cp1251.h"

namespace {
// Read once per connection at construction, so changing MySQLMode later affects only connections
// built afterwards.
std::unique_ptr<TDBProvider> processProvider() {
  if (MySQLMode) return std::make_unique<TMySqlProvider>();
  return std::make_unique<TFirebirdProvider>();
}
}  // namespace

TDBConnection::TDBConnection() : m_provider(processProvider()) {}

TDBConnection::TDBConnection(std::unique_ptr<TDBProvider> provider)
    : m_provider(std::move(provider)) {}

TDBConnection::~TDBConnection() { close(); }

bool TDBConnection::MyConnectDB(const QString& user, const QString& password,
                                const QString& database, const QString& server, int port) {
  TDBParams p;
  p.user = user;
  p.password = password;
  p.database = database;
  p.host = server;
  p.port = port;
  return MyConnectDB(p);
}

namespace {
// Relaxed ordering is enough: the counter is only a tally read for health figures and orders no
// other data.
std::atomic<quint64> g_databaseErrors{0};
}

quint64 DatabaseErrorsTotal() { return g_databaseErrors.load(std::memory_order_relaxed); }

// The parameters are stored even when opening fails, and m_inTransaction is cleared because a new
// link carries no transaction. On failure the provider is closed, so isConnected() is false.
bool TDBConnection::MyConnectDB(const TDBParams& params) {
  m_params = params;
  m_error.clear();
  m_inTransaction = false;
  const TResult opened =
      m_provider->open(params.host, params.port, params.user, params.password, params.database);
  if (!opened) {
    g_databaseErrors.fetch_add(1, std::memory_order_relaxed);
    m_error = opened.error();
    m_provider->close();
    return false;
  }
  // Only after one successful open may ensureConnected() reconnect on its own with m_params; a
  // connection that never opened stays closed until MyConnectDB is called again.
  m_everOpened = true;
  return true;
}

// Exceptions are swallowed because the destructor calls this and must not throw.
void TDBConnection::close() {
  try {
    m_provider->close();
  } catch (...) {
  }
}

bool TDBConnection::isConnected() const { return m_provider->isOpen(); }

bool TDBConnection::linkAlive() const {
  return m_provider->isOpen() && !m_provider->lastErrorLostConnection() && !m_provider->linkDropped();
}

// Three steps: a check with no round trip, then a ping when the link is open and the server has
// not dropped it (a failed statement may have flagged a loss that was only transient), and last a
// full reconnect.
bool TDBConnection::ensureConnected() {
  if (linkAlive()) return true;
  if (m_provider->isOpen() && !m_provider->linkDropped() && m_provider->ping()) return true;
  if (!m_everOpened) return false;
  return MyConnectDB(m_params);
}

bool TDBConnection::lastErrorLostConnection() const {
  return m_provider->lastErrorLostConnection();
}

QString TDBConnection::literal(const QVariant& value) const {
  // Only text values are reduced to cp1251; numbers, dates and nulls go to the provider unchanged.
  if (m_cp1251 && value.typeId() == QMetaType::QString)
    return m_provider->literal(cp1251::sanitize(value.toString()));
  return m_provider->literal(value);
}

bool TDBConnection::bind(const QString& sql, const TSqlParams& params, QString* out) {
  // With no parameters the text is passed on untouched and binding is skipped entirely.
  if (params.isEmpty()) {
    *out = sql;
    return true;
  }
  const TResult bound =
      BindNamedParams(sql, params, [this](const QVariant& v) { return literal(v); }, out);
  if (!bound) m_error = bound.error();
  return bound.ok();
}

bool TDBConnection::run(const QString& sql, const TSqlParams& params, TDBResult* result,
                        qint64* affected) {
  // Cleared first so lastError() describes only this statement. Binding comes before readiness, so
  // a bad parameter fails without a reconnect being tried.
  m_error.clear();
  QString text;
  if (!bind(sql, params, &text) || !readyToRun()) return false;
  return took(m_provider->execute(text, result, affected));
}

bool TDBConnection::took(const TResult& outcome) {
  if (!outcome) {
    g_databaseErrors.fetch_add(1, std::memory_order_relaxed);
    m_error = outcome.error();
  }
  return outcome.ok();
}

// A link lost on an earlier statement is mended before this one; a link lost during this
// statement fails it (it may or may not have been carried out). Inside a transaction a lost
// link is not mended: the server rolled the transaction back with it.
bool TDBConnection::readyToRun() {
  // A lost link is checked first: ensureConnected() would otherwise reconnect and let later
  // statements of the transaction run without the work the server already rolled back.
  if (m_inTransaction && !linkAlive()) {
    m_error = QStringLiteral("Connection to the database lost inside a transaction; the transaction was rolled back");
    return false;
  }
  if (!ensureConnected()) {
    // A failed reconnect has already set m_error through MyConnectDB; the generic text is used
    // only when nothing more specific was recorded.
    if (m_error.isEmpty()) m_error = QStringLiteral("Not connected to the database");
    return false;
  }
  return true;
}

// Cached by the full statement text. Once 256 texts are held (for example statements with values
// spelled into the text, each a new key) the whole cache is dropped. The returned reference stays
// valid only until the next call, which may clear the cache.
const TDBConnection::TPositionalForm& TDBConnection::positionalForm(const QString& sql) {
  auto it = m_positional.constFind(sql);
  if (it != m_positional.constEnd()) return it.value();
  if (m_positional.size() >= 256) m_positional.clear();  // statements built from values: start over
  TPositionalForm form;
  form.sql = PositionalParams(sql, &form.names);
  return m_positional.insert(sql, form).value();
}

bool TDBConnection::runPrepared(const QString& sql, const TSqlParams& params, TDBResult* result,
                                qint64* affected) {
  // Engines without prepared statements fall back to binding by literal text.
  if (!m_provider->supportsPrepared()) return run(sql, params, result, affected);
  m_error.clear();
  const TPositionalForm& form = positionalForm(sql);
  QVariantList values;
  values.reserve(form.names.size());
  // The parameter values are collected in the order of the "?" markers; a missing name fails
  // before any reconnect or server call.
  for (const QString& name : form.names) {
    const QVariant* value = FindSqlParam(params, name);
    if (!value) {
      m_error = QStringLiteral("No value for parameter :") + name;
      return false;
    }
    // The same cp1251 reduction as literal() applies here, so both paths send the same text to the
    // server.
    values << (m_cp1251 && value->typeId() == QMetaType::QString ? QVariant(cp1251::sanitize(value->toString()))
                                                                  : *value);
  }
  if (!readyToRun()) return false;
  return took(m_provider->executePrepared(form.sql, values, result, affected));
}

bool TDBConnection::execPrepared(const QString& sql, const TSqlParams& params, qint64* affected) {
  return runPrepared(sql, params, nullptr, affected);
}

bool TDBConnection::openPrepared(const QString& sql, const TSqlParams& params, TIterator* out) {
  return fetch(out, [&](TDBResult* rows) { return runPrepared(sql, params, rows, nullptr); });
}

bool TDBConnection::fetch(TIterator* out, const std::function<bool(TDBResult*)>& runner) {
  // A fresh result each call, so an iterator handed out earlier is never overwritten by a later
  // statement.
  auto result = std::make_shared<TDBResult>();
  if (!runner(result.get())) {
    *out = TIterator();
    return false;
  }
  *out = TIterator(std::move(result));
  return true;
}

bool TDBConnection::exec(const QString& sql, const TSqlParams& params, qint64* affected) {
  return run(sql, params, nullptr, affected);
}

bool TDBConnection::open(const QString& sql, const TSqlParams& params, TIterator* out) {
  return fetch(out, [&](TDBResult* rows) { return run(sql, params, rows, nullptr); });
}

bool TDBConnection::stream(const QString& sql, const TSqlParams& params, const TDBRowReceiver& to, bool* stopped) {
  // Reset first so that a failure before any row arrives never reads as a receiver's stop.
  if (stopped) *stopped = false;
  m_error.clear();
  QString text;
  if (!bind(sql, params, &text) || !readyToRun()) return false;
  return took(m_provider->executeStreamed(text, to, stopped));
}

TIterator TDBConnection::select(const QString& sql, const TSqlParams& params) {
  TIterator it;
  // The success flag is dropped here; callers tell a failure from an empty result only by
  // lastError().
  open(sql, params, &it);
  return it;
}

qint64 TDBConnection::lastInsertId() const { return m_provider->lastInsertId(); }

// These keep the server's own rules: a START TRANSACTION inside an open one commits that one
// first, and a COMMIT without a transaction does nothing and succeeds.
bool TDBConnection::beginTransaction() {
  // m_inTransaction becomes true only when START TRANSACTION succeeded, so a failed begin leaves
  // later statements free to reconnect.
  const bool ok = exec(QStringLiteral("START TRANSACTION"));
  m_inTransaction = ok;
  return ok;
}

bool TDBConnection::commitTransaction() {
  const bool ok = exec(QStringLiteral("COMMIT"));
  // Cleared even when COMMIT fails, so the next statement may reconnect instead of failing as
  // inside a transaction.
  m_inTransaction = false;
  return ok;
}

void TDBConnection::rollbackTransaction() {
  if (!m_inTransaction) return;
  const QString error = m_error;  // the reason the caller rolls back stays readable
  // ROLLBACK is sent only over a live link; when the link is lost the server has already rolled
  // the transaction back.
  if (linkAlive()) exec(QStringLiteral("ROLLBACK"));
  m_inTransaction = false;
  m_error = error;
}

TDBTransaction::TDBTransaction(TDBConnection& conn) : m_conn(conn) {
  // m_started records whether the begin succeeded; commit() and the destructor act only when it
  // did.
  m_started = m_conn.beginTransaction();
}

TDBTransaction::~TDBTransaction() {
  if (m_started && !m_done) m_conn.rollbackTransaction();
}

bool TDBTransaction::commit() {
  if (!m_started || m_done) return false;
  // Set before committing, so a failed commit is not followed by a rollback from the destructor; a
  // second commit() returns false.
  m_done = true;
  return m_conn.commitTransaction();
}
