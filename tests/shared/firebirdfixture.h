#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "shared/db/dbconnection.h"

// Makes the embedded Firebird engine usable by this process: when the engine's shared lock
// folder (/tmp/firebird) exists but this user may not write there, a lock folder of the user's
// own is named instead. Safe to call many times.
void PrepareEmbeddedFirebird();

// A Firebird database file of its own for one test: created (embedded engine, WIN1251) in a
// temporary folder on construction, removed with the folder on destruction.
class TestFirebirdDatabase {
 public:
  explicit TestFirebirdDatabase(int dialect = 1);

  bool ok() const { return m_ok; }
  QString error() const { return m_error; }
  QString path() const { return m_path; }
  int dialect() const { return m_dialect; }

  // Runs statements one by one on a read-write connection of their own, each committed by
  // itself; false with the failing statement and the error in error(). The connection is closed
  // afterwards, so that another process's embedded engine can open the file.
  bool run(const QStringList& statements);
  // A fresh connection speaking the given SQL dialect (1, as the system's programs, unless told
  // otherwise); read-only unless asked otherwise (nullptr when it cannot be opened).
  std::unique_ptr<TDBConnection> connect(bool readOnly = true, int dialect = 1) const;

  static QString user() { return QStringLiteral("NGVRYB"); }
  static QString password() { return QStringLiteral("quillnest"); }

 private:
  QTemporaryDir m_dir;
  QString m_path;
  int m_dialect;
  bool m_ok = false;
  QString m_error;
};
