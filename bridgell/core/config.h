#pragma once
#include <QSsl>
#include <QString>

#include "shared/db/dbparams.h"

// Settings of the gateway service, read once at start from Bridgell.ini. The member initial
// values are those that stay when the file cannot be read at all; load() applies the file's
// defaults to every key it reads.
struct TConfig {
  QString log_dir;                     // with a trailing '/' when not empty
  quint16 alive_period = 20;           // seconds, at least 10
  QString guid;
  bool replace_unknown_guid = false;
  quint16 fail_count = 3;              // at least 1
  int scan_days = 1;                   // 0 = no age limit
  QString db_host = QStringLiteral("127.0.0.1");
  int db_port = 3306;
  QString db_name = QStringLiteral("zund");
  QString db_user = QStringLiteral("root");
  QString db_password = QStringLiteral("quillnest");
  // Oldest TLS version a gateway may speak: "1.2" unless an old gateway needs "1.0" or "1.1".
  QString tls_min_version = QStringLiteral("1.2");
  // Port of the status page (/health, /metrics) on 127.0.0.1; 0 = none.
  int metrics_port = 0;
  // Owner-only INI file with the client keys' passwords (section DovuzKeys, gw<id>); empty: the
  // keys are not encrypted.
  QString key_passwords;

  // Reads the file (a missing file gives the defaults). False when the file exists but cannot
  // be read; the initial values then stay.
  bool load(const QString& fileName);

  TDBParams dbParams() const;
  // The protocol setting for the gateway links; *relaxed is set when it allows less than 1.2.
  QSsl::SslProtocol tlsProtocol(bool* relaxed = nullptr) const;
  // Folder of the log file: log_dir, or the current folder when it is empty.
  QString logFolder() const;
};

// "dir", "dir/" and "dir\" all name the same folder: the text with one trailing '/'.
QString NormalizeLogDir(const QString& dir);
