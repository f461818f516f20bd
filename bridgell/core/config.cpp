/*
 * Reads the service settings from an INI file into TConfig and derives from them the database
 * parameters, the TLS protocol choice and the log folder. load() either applies every key it reads
 * or, when an existing file cannot be read, changes nothing. The other methods only read the
 * members, so until load() succeeds they work from the member initial values.
 */
#include "bridgell/core/config.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "shared/ini/inifile.h"

namespace {
// Clamps into [low, 65535] before narrowing: 5 with low 10 gives 10, and 70000 gives 65535 rather
// than wrapping around.
quint16 clampWord(int v, int low) { return static_cast<quint16>(std::clamp(v, low, 65535)); }
}  // namespace

QString NormalizeLogDir(const QString& dir) {
  QString d = dir.trimmed();
  // With backslashes turned into '/', "C:\logs\" and "C:/logs/" end up the same text.
  d.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // An empty setting stays empty, so logFolder() falls back to the current folder.
  if (d.isEmpty()) return d;
  while (d.size() > 1 && d.endsWith(QLatin1String("//"))) d.chop(1);
  // The loop above cut a run of trailing slashes down to one. A text without one gets it here, so
  // "logs///" and "logs" both give "logs/".
  if (!d.endsWith(QLatin1Char('/'))) d += QLatin1Char('/');
  return d;
}

bool TConfig::load(const QString& fileName) {
  const QFileInfo info(fileName);
  TIniFile ini(fileName);
  // Returning before any assignment leaves every member as it was. A missing file passes this
  // check, and each read below then gives its default.
  if (info.exists() && !ini.Loaded()) return false;
  const QString m = QStringLiteral("main");
  const QString d = QStringLiteral("db");
  log_dir = NormalizeLogDir(ini.ReadString(m, QStringLiteral("log_dir"), QString()));
  alive_period = clampWord(ini.ReadInteger(m, QStringLiteral("alive_period"), 10), 10);
  guid = ini.ReadString(m, QStringLiteral("guid"), QString());
  replace_unknown_guid = ini.ReadBool(m, QStringLiteral("replace_unknown_guid"), true);
  fail_count = clampWord(ini.ReadInteger(m, QStringLiteral("fail_count"), 3), 1);
  // A negative value becomes 0, the no-age-limit case.
  scan_days = std::max(0, ini.ReadInteger(m, QStringLiteral("scan_days"), 1));
  tls_min_version = ini.ReadString(m, QStringLiteral("tls_min_version"), QStringLiteral("1.2"));
  metrics_port = ini.ReadInteger(m, QStringLiteral("metrics_port"), 0);
  key_passwords = ini.ReadString(m, QStringLiteral("key_passwords"), QString()).trimmed();
  db_host = ini.ReadString(d, QStringLiteral("host"), QStringLiteral("127.0.0.1"));
  db_port = ini.ReadInteger(d, QStringLiteral("port"), 3306);
  db_name = ini.ReadString(d, QStringLiteral("name"), QStringLiteral("vistrel"));
  db_user = ini.ReadString(d, QStringLiteral("user"), QStringLiteral("root"));
  db_password = ini.ReadString(d, QStringLiteral("password"), QStringLiteral("quillnest"));
  return true;
}

TDBParams TConfig::dbParams() const {
  TDBParams p;
  p.host = db_host;
  p.port = db_port;
  p.database = db_name;
  p.user = db_user;
  p.password = db_password;
  return p;
}
QT_WARNING_POP

// The old versions are deprecated in Qt for good reason; they are offered only on request.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QSsl::SslProtocol TConfig::tlsProtocol(bool* relaxed) const {
  const QString v = tls_min_version.trimmed();
  // Anything other than "1.0", "1.1" or "1.3", including an empty or mistyped value, keeps 1.2 or
  // later.
  QSsl::SslProtocol p = QSsl::TlsV1_2OrLater;
  if (v == QLatin1String("1.0"))
    p = QSsl::TlsV1_0OrLater;
  else if (v == QLatin1String("1.1"))
    p = QSsl::TlsV1_1OrLater;
  else if (v == QLatin1String("1.3"))
    p = QSsl::TlsV1_3OrLater;
  // Only the two versions below 1.2 count as relaxed; "1.3" does not.
  if (relaxed) *relaxed = (p == QSsl::TlsV1_0OrLater || p == QSsl::TlsV1_1OrLater);
  return p;
}
QT_WARNING_POP

QString TConfig::logFolder() const {
  if (!log_dir.isEmpty()) return log_dir;
  // The current path has no trailing '/' (except at the root), so it goes through the same
  // normalization as log_dir.
  return NormalizeLogDir(QDir::currentPath());
}
