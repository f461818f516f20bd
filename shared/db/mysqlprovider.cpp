#include "shared/db/mysqlprovider.h"

#include <mysql.h>
#include <errmsg.h>

#include <poll.h>

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <mutex>

#include "shared/db/sqlliteral.h"

namespace {
void libraryInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

bool isLinkError(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONN_HOST_ERROR ||
         code == CR_CONNECTION_ERROR || code == CR_SERVER_LOST_EXTENDED || code == 1927 /*ER_CONNECTION_KILLED*/ ||
         code == 1053 /*ER_SERVER_SHUTDOWN*/;
}

QString errorText(MYSQL* m) {
  return QStringLiteral("#%1 %2").arg(mysql_errno(m)).arg(QString::fromUtf8(mysql_error(m)));
}
}  // namespace

TMySqlProvider::TMySqlProvider() { libraryInitOnce(); }

TMySqlProvider::~TMySqlProvider() { close(); }

TResult TMySqlProvider::failure(const QString& error) const { return TResult::Fail(name(), error); }

TResult TMySqlProvider::open(const QString& host, int port, const QString& user,
                             const QString& password, const QString& database) {
  close();
  m_lost = false;
  MYSQL* m = mysql_init(nullptr);
  if (!m) {
    return failure(QStringLiteral("mysql_init failed"));
  }
  const unsigned connectTimeout = 5, readTimeout = 600, writeTimeout = 120;
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
  // Non-strict mode: an over-long text is cut to its column instead of failing an event insert.
  mysql_options(m, MYSQL_INIT_COMMAND, "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'");
  // "localhost" would mean the server's default socket; the private server listens on TCP.
  const QByteArray h = (host.isEmpty() || host == QLatin1String("localhost"))
                           ? QByteArrayLiteral("127.0.0.1") : host.toUtf8();
  const QByteArray u = user.toUtf8(), p = password.toUtf8(), d = database.toUtf8();
  if (!mysql_real_connect(m, h.constData(), u.constData(), p.constData(),
                          d.isEmpty() ? nullptr : d.constData(), static_cast<unsigned>(port),
                          nullptr, 0)) {
    const TResult failed = failure(errorText(m));
    m_lost = true;
    mysql_close(m);
    return failed;
  }
  m_mysql = m;
  // Compound statements outside stored programs: every MariaDB still in service (10.1 on) has
  // them, MySQL has none.
  m_mariaDb = QByteArray(mysql_get_server_info(m)).contains("MariaDB");
  return {};
}

void TMySqlProvider::close() {
  m_statements.reset();  // before the link they were prepared on
  if (m_mysql) mysql_close(m_mysql);
  m_mysql = nullptr;
}

TResult TMySqlProvider::sendQuery(const QString& sql) {
  m_lost = false;
  if (!m_mysql) {
    m_lost = true;
    return failure(QStringLiteral("Not connected"));
  }
  const QByteArray text = sql.toUtf8();
  if (mysql_real_query(m_mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
    m_lost = isLinkError(mysql_errno(m_mysql));
    return failure(errorText(m_mysql));
  }
  return {};
}

TResult TMySqlProvider::execute(const QString& sql, TDBResult* result, qint64* affected) {
  if (TResult sent = sendQuery(sql); !sent) return sent;
  MYSQL_RES* res = mysql_store_result(m_mysql);
  if (!res) {
    if (mysql_field_count(m_mysql) != 0) {
      m_lost = isLinkError(mysql_errno(m_mysql));
      return failure(errorText(m_mysql));
    }
    if (affected) *affected = static_cast<qint64>(mysql_affected_rows(m_mysql));
    if (result) *result = TDBResult();
    return drainResults();
  }
  if (affected) *affected = static_cast<qint64>(mysql_num_rows(res));
  if (result) {
    *result = TDBResult();
    const unsigned nf = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    for (unsigned i = 0; i < nf; ++i) result->columns << QString::fromUtf8(fields[i].name);
    result->rows.reserve(mysql_num_rows(res));
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      unsigned long* lengths = mysql_fetch_lengths(res);
      std::vector<std::optional<QByteArray>> values(nf);
      for (unsigned i = 0; i < nf; ++i)
        if (row[i]) values[i] = QByteArray(row[i], static_cast<qsizetype>(lengths[i]));
      result->rows.push_back(std::move(values));
    }
  }
  mysql_free_result(res);
  return drainResults();
}

// mysql_use_result: each row is read from the link when asked for, so memory holds one row
// however long the result. Rows left unread after a stop are skipped by mysql_free_result.
TResult TMySqlProvider::executeStreamed(const QString& sql, const TDBRowReceiver& to, bool* stopped) {
  if (stopped) *stopped = false;
  if (TResult sent = sendQuery(sql); !sent) return sent;
  MYSQL_RES* res = mysql_use_result(m_mysql);
  if (!res) {
    if (mysql_field_count(m_mysql) != 0) {
      m_lost = isLinkError(mysql_errno(m_mysql));
      return failure(errorText(m_mysql));
    }
    if (to.columns) to.columns({});
    return drainResults();
  }
  const unsigned nf = mysql_num_fields(res);
  MYSQL_FIELD* fields = mysql_fetch_fields(res);
  QStringList columns;
  for (unsigned i = 0; i < nf; ++i) columns << QString::fromUtf8(fields[i].name);
  if (to.columns) to.columns(columns);
  // One row object whose values are overwritten in place, so a long result allocates nothing
  // per row unless the receiver keeps a value.
  TDBRow values(nf);
  bool stop = false;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    const unsigned long* lengths = mysql_fetch_lengths(res);
    for (unsigned i = 0; i < nf; ++i) {
      std::optional<QByteArray>& v = values[i];
      if (!row[i]) {
        v.reset();
        continue;
      }
      const auto n = static_cast<qsizetype>(lengths[i]);
      if (!v) v.emplace(row[i], n);
      else {
        v->resize(n);
        std::memcpy(v->data(), row[i], static_cast<size_t>(n));
      }
    }
    if (!to.row(values)) {
      stop = true;
      break;
    }
  }
  // The end of the rows and a failed read look alike to mysql_fetch_row.
  const unsigned code = stop ? 0 : mysql_errno(m_mysql);
  const QString error = code ? errorText(m_mysql) : QString();
  mysql_free_result(res);
  if (stopped) *stopped = stop;
  if (code) {
    m_lost = isLinkError(code);
    return failure(error);
  }
  return drainResults();
}

TResult TMySqlProvider::drainResults() {
  // A procedure call answers with more than one result; the rest are read and dropped here so
  // that the link is clean for the next statement.
  while (mysql_more_results(m_mysql)) {
    const int rc = mysql_next_result(m_mysql);
    if (rc > 0) {
      m_lost = isLinkError(mysql_errno(m_mysql));
      return failure(errorText(m_mysql));
    }
    if (rc < 0) break;
    if (MYSQL_RES* extra = mysql_store_result(m_mysql)) mysql_free_result(extra);
  }
  m_lastInsertId = static_cast<qint64>(mysql_insert_id(m_mysql));
  return {};
}

TResult TMySqlProvider::executePrepared(const QString& sql, const QVariantList& values,
                                        TDBResult* result, qint64* affected) {
  m_lost = false;
  if (!m_mysql) {
    m_lost = true;
    return failure(QStringLiteral("Not connected"));
  }
  if (!m_statements) m_statements = std::make_unique<TMySqlStatements>(m_mysql);
  const TMySqlStatements::Outcome o = m_statements->execute(sql, values, result);
  if (!o.ok) {
    m_lost = isLinkError(o.errorCode);
    return failure(o.error);
  }
  m_lastInsertId = o.insertId;
  if (affected) *affected = o.affected;
  return {};
}

QString TMySqlProvider::literal(const QVariant& value) const {
  return SqlLiteral(value, [this](const QString& text) {
    const QByteArray raw = text.toUtf8();
    QByteArray escaped(raw.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long len =
        m_mysql ? mysql_real_escape_string(m_mysql, escaped.data(), raw.constData(), static_cast<unsigned long>(raw.size()))
                : mysql_escape_string(escaped.data(), raw.constData(), static_cast<unsigned long>(raw.size()));
    escaped.truncate(static_cast<qsizetype>(len));
    return QLatin1Char('\'') + QString::fromUtf8(escaped) + QLatin1Char('\'');
  });
}

qint64 TMySqlProvider::lastInsertId() const {
  return m_mysql ? m_lastInsertId : 0;
}

bool TMySqlProvider::linkDropped() const {
  if (!m_mysql) return true;
  const my_socket fd = mysql_get_socket(m_mysql);
  if (fd < 0) return true;
  // Between statements the server sends nothing; anything readable (end of stream, a reset or
  // the farewell packet of a killed or shut-down session) means the link is gone.
  pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
  const int n = ::poll(&p, 1, 0);
  return n > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TMySqlProvider::ping() {
  if (!m_mysql) return false;
  if (mysql_ping(m_mysql) == 0) return true;
  m_lost = true;
  return false;
}
