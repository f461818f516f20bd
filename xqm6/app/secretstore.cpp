/*
 * Keeps the database password and per-gateway key passwords in the desktop keyring through
 * QtKeychain, with an INI file as fallback. runJob runs each keyring job synchronously in a local
 * event loop, ending when the job finishes or after three seconds. Setting the environment
 * variable GX_NO_KEYRING skips the keyring entirely. Entries are keyed by the connection, so each
 * database connection has its own secrets.
 */
#include "xqm6/app/secretstore.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "shared/ini/inifile.h"

namespace {
const QString kService = QStringLiteral("ZUND-XQM xqm6");

QString keyName(const TXqmConfig& c) {
  // Example: user "op", server "db1", port "3306" and name "xqm" give "op@db1:3306/xqm".
  return c.userNameMysql + QLatin1Char('@') + c.server + QLatin1Char(':') + c.port + QLatin1Char('/') + c.name;
}

// Runs a keychain job to its end (or 3 s); true when it succeeded.
bool runJob(QKeychain::Job* job) {
  QEventLoop loop;
  bool done = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  // If the job has not finished after 3000 ms the loop quits with done still false, which counts
  // as failure.
  QTimer::singleShot(3000, &loop, &QEventLoop::quit);
  job->start();
  // A job that finishes inside start() has already set done, so the loop is not entered to wait
  // out the timeout.
  if (!done) loop.exec();
  return done && job->error() == QKeychain::NoError;
}
}  // namespace

QString ReadDatabasePassword(const TXqmConfig& c) {
  if (!qEnvironmentVariableIsSet("GX_NO_KEYRING")) {
    QKeychain::ReadPasswordJob job(kService);
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(keyName(c));
    // A failed or timed-out read, including a missing entry, falls back to the password held in
    // the configuration.
    if (runJob(&job)) return job.textData();
  }
  return c.pass;
}

TResult WriteDatabasePassword(const QString& configPath, TXqmConfig c, const QString& password) {
  bool inKeyring = false;
  if (!qEnvironmentVariableIsSet("GX_NO_KEYRING")) {
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(keyName(c));
    job.setTextData(password);
    inKeyring = runJob(&job);
  }
  c.pass = password;
  // The password is first written into the file with the rest of the login section; only after a
  // successful keyring write is the Pass key removed again.
  if (TResult r = WriteLoginConnection(configPath, c); !r) return r;
  if (inKeyring) {
    // The keyring holds it now; the file keeps no copy.
    TIniFile ini(configPath);
    ini.DeleteKey(QStringLiteral("Login"), QStringLiteral("Pass"));
    if (!ini.UpdateFile()) return TResult::Fail(configPath, ini.LastError());
  }
  return {};
}

namespace {
const QString kKeySection = QStringLiteral("DovuzKeys");

QString gatewayKeyName(const TXqmConfig& c, int gatewayId) {
  // The gateway id prefix gives each gateway of each connection its own keyring entry.
  return QStringLiteral("dovuz-gateway-%1:").arg(gatewayId) + keyName(c);
}
}  // namespace

QString ReadGatewayKeyPassword(const QString& fallbackPath, const TXqmConfig& c, int gatewayId) {
  if (!qEnvironmentVariableIsSet("GX_NO_KEYRING")) {
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(gatewayKeyName(c, gatewayId));
    if (runJob(&job)) return job.textData();
  }
  TIniFile ini(fallbackPath);
  return ini.ReadString(kKeySection, QStringLiteral("gw%1").arg(gatewayId), QString());
}

TResult WriteGatewayKeyPassword(const QString& fallbackPath, const TXqmConfig& c, int gatewayId, const QString& password) {
  bool inKeyring = false;
  if (!qEnvironmentVariableIsSet("GX_NO_KEYRING")) {
    // An empty password deletes the keyring entry. The result of the delete is ignored and
    // inKeyring stays false, so the file entry is removed below as well.
    if (password.isEmpty()) {
      QKeychain::DeletePasswordJob job(kService);
      job.setAutoDelete(false);
      job.setKey(gatewayKeyName(c, gatewayId));
      runJob(&job);
    } else {
      QKeychain::WritePasswordJob job(kService);
      job.setAutoDelete(false);
      job.setKey(gatewayKeyName(c, gatewayId));
      job.setTextData(password);
      inKeyring = runJob(&job);
    }
  }
  const QString key = QStringLiteral("gw%1").arg(gatewayId);
  // The file is made owner-only before any secret is written into it.
  if (!QFile::exists(fallbackPath)) {
    QFile f(fallbackPath);
    if (!f.open(QIODevice::WriteOnly)) return TResult::Fail(fallbackPath, f.errorString());
  }
  if (!QFile::setPermissions(fallbackPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return TResult::Fail(fallbackPath, QStringLiteral("cannot make the file owner-only"));
  TIniFile ini(fallbackPath);
  // The file keeps gw<id> only when the keyring did not take a non-empty password.
  if (inKeyring || password.isEmpty()) ini.DeleteKey(kKeySection, key);
  else ini.WriteString(kKeySection, key, password);
  if (!ini.UpdateFile()) return TResult::Fail(fallbackPath, ini.LastError());
  return {};
}
