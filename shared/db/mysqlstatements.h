#pragma once
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <vector>

#include "shared/db/dbresult.h"

struct st_mysql;
struct st_mysql_stmt;

// The statements prepared on one MariaDB link, by their text. The server parses a statement once
// and afterwards only runs it with new values, which is what the busiest statements of the
// intake need. The cache is bounded; the least recently used statement is closed first.
class TMySqlStatements {
 public:
  static constexpr int kMaxStatements = 64;

  explicit TMySqlStatements(st_mysql* mysql);
  ~TMySqlStatements();
  TMySqlStatements(const TMySqlStatements&) = delete;
  TMySqlStatements& operator=(const TMySqlStatements&) = delete;

  struct Outcome {
    bool ok = false;
    unsigned errorCode = 0;
    QString error;
    qint64 affected = 0;
    qint64 insertId = 0;
  };
  Outcome execute(const QString& sql, const QVariantList& values, TDBResult* result);
  int size() const { return static_cast<int>(m_entries.size()); }

 private:
  struct Entry {
    QString sql;
    st_mysql_stmt* stmt = nullptr;
    std::uint64_t lastUse = 0;
  };
  st_mysql_stmt* statement(const QString& sql, Outcome* outcome);
  void forget(const QString& sql);
  Outcome runOnce(st_mysql_stmt* stmt, const QVariantList& values, TDBResult* result);

  st_mysql* m_mysql;
  std::vector<Entry> m_entries;
  std::uint64_t m_clock = 0;
};
