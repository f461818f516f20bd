/*
 * Gives each test suite a database of its own on the test server. The constructor makes a name,
 * creates the database over a server-level connection, and replaces that with a connection opened
 * with the database named. It then applies the schema folder when asked, and any failing step
 * leaves ok() false with the reason in error(). The destructor drops the database over a new
 * connection, whatever ok() says.
 */
#include "tests/support/testdb.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <unistd.h>

#include "shared/db/schema.h"

TDBParams TestServerParams() {
  TDBParams p;
  p.host = qEnvironmentVariable("GX_DB_HOST", QStringLiteral("127.0.0.1"));
  p.port = qEnvironmentVariable("GX_DB_PORT", QStringLiteral("3307")).toInt();
  p.user = qEnvironmentVariable("GX_DB_USER", QStringLiteral("root"));
  p.password = qEnvironmentVariable("GX_DB_PASSWORD", QStringLiteral("quillnest"));
  p.database.clear();
  return p;
}

TestDatabase::TestDatabase(const QString& tag, bool withSchema) {
  // The name joins tag, process id and a random number below 100000, such as gxt_tabwin_4242_731,
  // so suites running in separate processes get different names.
  m_name = QStringLiteral("gxt_%1_%2_%3")
               .arg(tag)
               .arg(getpid())
               .arg(QRandomGenerator::global()->bounded(100000));
  m_conn = std::make_unique<TDBConnection>();
  if (!m_conn->MyConnectDB(TestServerParams())) {
    m_error = QStringLiteral("Cannot reach the test database server: ") + m_conn->lastError();
    return;
  }
  if (!m_conn->exec(QStringLiteral("create database `%1` default charset cp1251").arg(m_name)) ||
      !m_conn->exec(QStringLiteral("use `%1`").arg(m_name))) {
    m_error = m_conn->lastError();
    return;
  }
  // Reconnect with the database named, so that a reconnect lands in it too.
  m_conn = connect();
  if (!m_conn) {
    m_error = QStringLiteral("Cannot open the test database");
    return;
  }
  if (withSchema) {
    const TResult schema = ApplySchemaFolder(*m_conn, QStringLiteral(GX_SCHEMA_DIR));
    if (!schema) {
      m_error = schema.text();
      return;
    }
  }
  m_ok = true;
}

TestDatabase::~TestDatabase() {
  TDBConnection c;
  if (c.MyConnectDB(TestServerParams()))
    c.exec(QStringLiteral("drop database if exists `%1`").arg(m_name));
}

TDBParams TestDatabase::params() const {
  TDBParams p = TestServerParams();
  p.database = m_name;
  return p;
}

std::unique_ptr<TDBConnection> TestDatabase::connect() const {
  auto c = std::make_unique<TDBConnection>();
  if (!c->MyConnectDB(params())) return nullptr;
  return c;
}

qint64 TestDatabase::scalar(const QString& sql, const TSqlParams& params) {
  TIterator it;
  // Returns -1 when the query fails or has no row, and -1 is also the fallback passed to getInt64.
  if (!m_conn->open(sql, params, &it) || !it.next()) return -1;
  return it.getInt64(0, -1);
}
