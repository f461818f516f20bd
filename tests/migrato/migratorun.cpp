/*
 * Holds the shared helpers for migration tests. MigratoTarget gives each copy a uniquely named
 * MySQL database, builds settings that point at it, and drops it on destruction. RunCopy starts a
 * TMigrator with these settings and blocks until it ends. MyValue reads one value back from the
 * target.
 */
#include "tests/migrato/migratorun.h"

#include <QRandomGenerator>
#include <unistd.h>

#include "tests/shared/firebirdfixture.h"
#include "tests/support/testdb.h"

// The process id plus a random number below 100000 keep parallel runs from sharing one database.
MigratoTarget::MigratoTarget(const QString& tag)
    : m_name(QStringLiteral("gxt_migrato_%1_%2_%3").arg(tag).arg(getpid()).arg(QRandomGenerator::global()->bounded(100000))) {}

// IF EXISTS lets a copy that never created the database still be cleaned up. Nothing is dropped if
// the server cannot be reached.
MigratoTarget::~MigratoTarget() {
  TDBConnection c;
  if (c.MyConnectDB(TestServerParams())) c.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
}

TMigratoSettings MigratoTarget::settings(const QString& fbPath) const {
  const TDBParams server = TestServerParams();
  TMigratoSettings s;
  s.fbDatabase = fbPath;
  s.fbUser = TestFirebirdDatabase::user();
  s.fbPassword = TestFirebirdDatabase::password();
  s.myDatabase = m_name;
  s.myUser = server.user;
  s.myPassword = server.password;
  s.myHost = server.host;
  s.myPort = server.port;
  s.tempDir = tempFolder();
  s.scriptPath = workPath(QStringLiteral("script.sql"));
  s.exceptLogPath = workPath(QStringLiteral("MigratoExcept.log"));
  return s;
}

std::unique_ptr<TDBConnection> MigratoTarget::connect() const {
  TDBParams p = TestServerParams();
  p.database = m_name;
  auto c = std::make_unique<TDBConnection>();
  if (!c->MyConnectDB(p)) return nullptr;
  return c;
}

bool RunCopy(TMigrator& migrator, const TMigratoSettings& settings, QString* error, bool overwrite) {
  PrepareEmbeddedFirebird();
  // The overwrite question is answered with the fixed value captured here, without asking anyone.
  if (!migrator.start(settings, [overwrite](const QString&) { return overwrite; })) {
    if (error) *error = migrator.error();
    return false;
  }
  // wait blocks until the copy's thread ends, so the error and outcome are final on return.
  migrator.launch({});
  migrator.wait();
  if (error) *error = migrator.error();
  // This is true even when the run failed. Callers check migrator.outcome() for that.
  return true;
}

std::optional<QString> MyValue(TDBConnection& my, const QString& sql) {
  TIterator it = my.select(sql);
  // No row and a NULL first column both give nullopt. Any other value is returned as text.
  if (!it.next() || it.isNull(it.result()->columns.first())) return std::nullopt;
  return it.getString(0);
}
