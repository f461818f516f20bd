#pragma once
#include <QString>
#include <memory>

#include "shared/db/dbconnection.h"

// The private test server, from GX_DB_HOST, GX_DB_PORT, GX_DB_USER and GX_DB_PASSWORD
// (scripts/test.sh sets them); no database selected.
TDBParams TestServerParams();

// A database of its own for one test suite: created from schema/ on construction, dropped on
// destruction. A suite that cannot reach the server fails loudly rather than skipping.
class TestDatabase {
 public:
  explicit TestDatabase(const QString& tag, bool withSchema = true);
  ~TestDatabase();

  bool ok() const { return m_ok; }
  QString error() const { return m_error; }
  QString name() const { return m_name; }
  TDBParams params() const;
  // A fresh connection to this database (nullptr when it cannot be opened).
  std::unique_ptr<TDBConnection> connect() const;
  // The fixture's own connection, for arranging and checking rows.
  TDBConnection& conn() { return *m_conn; }
  // Shortcut: first column of the first row as a number (-1 on failure or no row).
  qint64 scalar(const QString& sql, const TSqlParams& params = {});

 private:
  QString m_name;
  bool m_ok = false;
  QString m_error;
  std::unique_ptr<TDBConnection> m_conn;
};
