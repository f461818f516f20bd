/*
 * Gives each test a Firebird database file of its own in a temporary folder and opens connections
 * to it through the embedded engine. The constructor first prepares the engine's lock folder once
 * per process, then creates the file. On failure it stores the reason in m_error and leaves m_ok
 * false. run() and connect() both open fresh connections by file path with no host or port.
 */
#include "tests/shared/firebirdfixture.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <unistd.h>

#include "shared/db/firebirdprovider.h"

void PrepareEmbeddedFirebird() {
  static std::once_flag once;
  // call_once makes every later call a no-op, even from other threads.
  std::call_once(once, [] {
    // A lock folder already named in the environment is left alone.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
    const QFileInfo shared(QStringLiteral("/tmp/firebird"));
    // Nothing changes when the shared folder is absent or is a writable directory; only an
    // existing, unwritable path needs a folder of the user's own.
    if (!shared.exists() || (shared.isDir() && shared.isWritable())) return;
    // Per-user folder, e.g. firebird-1000 for uid 1000, under the system temp directory, limited
    // to its owner.
    const QString own = QDir::temp().filePath(QStringLiteral("firebird-%1").arg(getuid()));
    QDir().mkpath(own);
    QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(own));
  });
}

TestFirebirdDatabase::TestFirebirdDatabase(int dialect) : m_dialect(dialect) {
  PrepareEmbeddedFirebird();
  if (!m_dir.isValid()) {
    m_error = QStringLiteral("No temporary folder");
    return;
  }
  m_path = m_dir.filePath(QStringLiteral("DATA.FDB"));
  // Created with the fixture's user, the dialect asked for and the WIN1251 character set.
  const TResult created = TFirebirdProvider::createDatabase(m_path, user(), password(), dialect, "WIN1251");
  if (!created) {
    m_error = created.text();
    return;
  }
  m_ok = true;
}

bool TestFirebirdDatabase::run(const QStringList& statements) {
  // Read-write; the connection is destroyed when run returns, on success or failure.
  auto writer = connect(false, m_dialect);
  if (!writer) {
    m_error = QStringLiteral("Cannot open the Firebird database ") + m_path;
    return false;
  }
  for (const QString& sql : statements) {
    if (!writer->exec(sql)) {
      // Only the first 300 characters of the failing statement go into the error.
      m_error = writer->lastError() + QStringLiteral(" in: ") + sql.left(300);
      return false;
    }
  }
  return true;
}

std::unique_ptr<TDBConnection> TestFirebirdDatabase::connect(bool readOnly, int dialect) const {
  TFirebirdProvider::Options options;
  options.readOnly = readOnly;
  options.dialect = dialect;
  auto c = std::make_unique<TDBConnection>(std::make_unique<TFirebirdProvider>(options));
  TDBParams p;
  // An empty host and port 0 leave the database path alone, so the file is opened directly.
  p.host.clear();
  p.port = 0;
  p.database = m_path;
  p.user = user();
  p.password = password();
  if (!c->MyConnectDB(p)) return nullptr;
  return c;
}
