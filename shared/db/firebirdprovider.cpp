/*
 * Drives a Firebird database through its C client calls. open() builds the attach parameter block
 * and learns the database's dialect; execute() runs each ordinary statement inside a transaction
 * of its own, committed on success, unless MySQL-style START TRANSACTION, COMMIT or ROLLBACK text
 * has opened one explicitly. m_lost records whether the latest failure lost the link. Text
 * literals are quoted by doubling single quotes, and statement text goes out as UTF-8 or cp1251
 * depending on the connection's character set.
 */
#include "shared/db/firebirdprovider.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>

#include "shared/db/sqlliteral.h"
#include "shared/text/cp1251.h"

namespace {

constexpr int kDefaultPort = 3050;
constexpr int kConnectTimeoutSeconds = 15;  // a server that does not answer is given up

// Each item is a tag, one length byte and the value; values longer than 255 bytes are cut to 255
// so the length byte always matches.
void appendItem(QByteArray& block, char tag, const QByteArray& value) {
  block.append(tag);
  block.append(static_cast<char>(qMin<qsizetype>(value.size(), 255)));
  block.append(value.left(255));
}

// Tag, length 4, then the value least significant byte first: 15 becomes the bytes 15, 0, 0, 0.
void appendInt(QByteArray& block, char tag, int value) {
  block.append(tag);
  block.append(static_cast<char>(4));
  for (int i = 0; i < 4; ++i) block.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

QString quotedText(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Host "srv", port 3051 and database "/data/x.fdb" give "srv/3051:/data/x.fdb"; port 3050 or 0
// gives "srv:/data/x.fdb"; an empty host attaches the local path alone.
QByteArray attachName(const QString& host, int port, const QString& database) {
  if (host.isEmpty()) return database.toLocal8Bit();
  QString name = host;
  if (port > 0 && port != kDefaultPort) name += QLatin1Char('/') + QString::number(port);
  return (name + QLatin1Char(':') + database).toLocal8Bit();
}

}  // namespace

TFirebirdProvider::TFirebirdProvider() : TFirebirdProvider(Options{}) {}

TFirebirdProvider::TFirebirdProvider(const Options& options) : m_options(options) {}

TFirebirdProvider::~TFirebirdProvider() { close(); }

TResult TFirebirdProvider::fail(const TFbStatus& status) {
  m_lost = status.linkLost();
  return failure(status.text());
}

TResult TFirebirdProvider::failure(const QString& error) const { return TResult::Fail(name(), error); }

TResult TFirebirdProvider::open(const QString& host, int port, const QString& user,
                                const QString& password, const QString& database) {
  // Any earlier attachment and its transaction are released first, so reopening never keeps two
  // handles.
  close();
  m_lost = false;
  QByteArray dpb(1, static_cast<char>(isc_dpb_version1));
  if (!user.isEmpty()) appendItem(dpb, isc_dpb_user_name, user.toUtf8());
  if (!password.isEmpty()) appendItem(dpb, isc_dpb_password, password.toUtf8());
  appendItem(dpb, isc_dpb_lc_ctype, m_options.charset);
  appendInt(dpb, isc_dpb_sql_dialect, m_options.dialect);
  appendInt(dpb, isc_dpb_connect_timeout, kConnectTimeoutSeconds);
  const QByteArray name = attachName(host, port, database);
  TFbStatus status;
  isc_db_handle db = 0;
  if (isc_attach_database(status.vector, static_cast<short>(name.size()), name.constData(), &db,
                          static_cast<short>(dpb.size()), dpb.constData())) {
    m_lost = true;
    return failure(status.text());
  }
  m_db = db;

  char item = isc_info_db_sql_dialect;
  char answer[16] = {};
  TFbStatus info;
  m_databaseDialect = 0;
  // The reply is the item byte, a two-byte length, then the value; if the call fails or answers
  // another item, the dialect stays 0.
  if (!isc_database_info(info.vector, &m_db, 1, &item, sizeof answer, answer) && answer[0] == item)
    m_databaseDialect = static_cast<int>(isc_vax_integer(answer + 3, static_cast<short>(isc_vax_integer(answer + 1, 2))));

  // A read-only connection opens its one transaction here and keeps it, so execute() finds m_tr
  // set and never starts or ends a transaction of its own.
  if (m_options.readOnly) {
    const TResult started = startTransaction(true);
    if (!started) {
      close();
      return started;
    }
  }
  return {};
}

void TFirebirdProvider::close() {
  // An open transaction is rolled back before the detach, so closing never commits pending work.
  if (m_tr) {
    TFbStatus s;
    isc_rollback_transaction(s.vector, &m_tr);
    m_tr = 0;
  }
  m_explicit = false;
  if (m_db) {
    TFbStatus s;
    isc_detach_database(s.vector, &m_db);
    m_db = 0;
  }
}

TResult TFirebirdProvider::startTransaction(bool readOnly) {
  // Both modes use read committed with record versions; only the read-write one waits on locked
  // records.
  static const char kReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                   isc_tpb_rec_version};
  static const char kReadWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                    isc_tpb_rec_version, isc_tpb_wait};
  TFbStatus status;
  const char* tpb = readOnly ? kReadOnly : kReadWrite;
  const unsigned short len = readOnly ? sizeof kReadOnly : sizeof kReadWrite;
  if (isc_start_transaction(status.vector, &m_tr, 1, &m_db, len, tpb)) {
    m_tr = 0;
    return fail(status);
  }
  return {};
}

TResult TFirebirdProvider::endTransaction(bool commit) {
  if (!m_tr) return {};
  TFbStatus status;
  const ISC_STATUS rc = commit ? isc_commit_transaction(status.vector, &m_tr)
                               : isc_rollback_transaction(status.vector, &m_tr);
  if (rc) {
    // A transaction that cannot end is abandoned with its handle; the engine rolls it back.
    m_tr = 0;
    return fail(status);
  }
  m_tr = 0;
  return {};
}

// The connection layer speaks MySQL's transaction statements; here they drive the engine's
// transaction calls. A read-only connection keeps its one transaction, so they change nothing.
TResult TFirebirdProvider::transactionStatement(const QString& sql, bool* handled) {
  // The text is normalised before comparing: " start  transaction; " becomes "START TRANSACTION".
  const QString s = sql.simplified().toUpper().remove(QLatin1Char(';'));
  *handled = true;
  if (s == QLatin1String("START TRANSACTION") || s == QLatin1String("BEGIN")) {
    if (m_options.readOnly) return {};
    if (m_tr) {  // as the server does: commit the open one
      const TResult committed = endTransaction(true);
      if (!committed) return committed;
    }
    const TResult started = startTransaction(false);
    if (!started) return started;
    m_explicit = true;
    return {};
  }
  if (s == QLatin1String("COMMIT") || s == QLatin1String("COMMIT WORK")) {
    if (m_options.readOnly) return {};
    m_explicit = false;
    return endTransaction(true);
  }
  if (s == QLatin1String("ROLLBACK") || s == QLatin1String("ROLLBACK WORK")) {
    if (m_options.readOnly) return {};
    m_explicit = false;
    return endTransaction(false);
  }
  *handled = false;
  return {};
}

TResult TFirebirdProvider::execute(const QString& sql, TDBResult* result, qint64* affected) {
  m_lost = false;
  if (!m_db) {
    m_lost = true;
    return failure(QStringLiteral("Not connected"));
  }
  bool handled = false;
  const TResult transaction = transactionStatement(sql, &handled);
  if (!transaction) return transaction;
  if (handled) {
    if (result) *result = TDBResult();
    if (affected) *affected = 0;
    return {};
  }
  // With no explicit transaction the statement gets its own, ended with commit when it succeeded
  // and rollback when it failed.
  const bool ownTransaction = !m_tr;
  if (ownTransaction) {
    const TResult started = startTransaction(false);
    if (!started) return started;
  }

  const bool utf8 = m_options.charset.compare("UTF8", Qt::CaseInsensitive) == 0;
  TFbStatement statement(&m_db, &m_tr, m_options.dialect, utf8 || !m_options.textsAsUtf8);
  TFbStatus status;
  TDBResult rows;
  bool ok = statement.prepare(utf8 ? sql.toUtf8() : cp1251::encode(sql), &status) &&
            statement.execute(&status);
  if (ok && (statement.returnsRows() || statement.columns().size() > 0)) {
    rows.columns = statement.columns();
    bool done = false;
    ok = statement.fetch(0, &rows, &done, &status);
  }
  // A row count for statements that return rows, the engine's affected count for the rest, and 0
  // on failure.
  const qint64 count = ok ? (statement.returnsRows() ? static_cast<qint64>(rows.rows.size()) : statement.affected()) : 0;
  statement.free();
  if (ownTransaction) {
    const TResult ended = endTransaction(ok);
    // A failed commit after a successful statement is reported; after a failed statement the
    // rollback's outcome is dropped and the statement's own error is returned.
    if (!ended && ok) return ended;
  }
  if (!ok) return fail(status);
  if (result) *result = std::move(rows);
  if (affected) *affected = count;
  return {};
}

TResult TFirebirdProvider::openCursor(const QString& sql, std::unique_ptr<TFirebirdCursor>* cursor) {
  m_lost = false;
  if (!m_db) {
    m_lost = true;
    return failure(QStringLiteral("Not connected"));
  }
  // The cursor outlives this call, so it must run in a transaction that is already open rather
  // than one ended here.
  if (!m_tr) return failure(QStringLiteral("A cursor needs an open transaction"));
  const bool utf8 = m_options.charset.compare("UTF8", Qt::CaseInsensitive) == 0;
  auto statement = std::make_unique<TFbStatement>(&m_db, &m_tr, m_options.dialect, utf8 || !m_options.textsAsUtf8);
  TFbStatus status;
  if (!statement->prepare(utf8 ? sql.toUtf8() : cp1251::encode(sql), &status) ||
      !statement->execute(&status))
    return fail(status);
  *cursor = std::make_unique<TFirebirdCursor>(std::move(statement));
  return {};
}

QString TFirebirdProvider::literal(const QVariant& value) const { return SqlLiteral(value, quotedText); }

bool TFirebirdProvider::ping() {
  if (!m_db) return false;
  TFbStatus status;
  // A failed ping marks the link lost, which the connection layer reads when choosing to
  // reconnect.
  if (fb_ping(status.vector, &m_db) == 0) return true;
  m_lost = true;
  return false;
}

TResult TFirebirdProvider::createDatabase(const QString& database, const QString& user,
                                          const QString& password, int dialect,
                                          const QByteArray& charset) {
  const QString source = QStringLiteral("Firebird");
  static const QRegularExpression kCharset(QStringLiteral("^[A-Za-z0-9_]+$"));
  // The character set is spliced into the statement unquoted, so only letters, digits and
  // underscores are accepted; the other values are quoted.
  if (!kCharset.match(QString::fromLatin1(charset)).hasMatch())
    return TResult::Fail(source, QStringLiteral("Bad character set name"));
  const QString sql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 DEFAULT CHARACTER SET %4")
                          .arg(quotedText(database), quotedText(user), quotedText(password),
                               QString::fromLatin1(charset));
  const QByteArray text = sql.toLocal8Bit();
  TFbStatus status;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  if (isc_dsql_execute_immediate(status.vector, &db, &tr, 0, text.constData(),
                                 static_cast<unsigned short>(dialect), nullptr))
    return TResult::Fail(source, status.text());
  // The handle filled in by CREATE DATABASE is detached, since the new database is only created
  // here, not kept open.
  TFbStatus detach;
  isc_detach_database(detach.vector, &db);
  return {};
}
