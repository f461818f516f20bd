#pragma once
#include <memory>

#include "shared/db/dbprovider.h"
#include "shared/db/mysqlstatements.h"

struct st_mysql;

// MySQL/MariaDB through the MariaDB client library. The link speaks utf8mb4; the tables keep
// cp1251 and the server converts.
class TMySqlProvider final : public TDBProvider {
 public:
  TMySqlProvider();
  ~TMySqlProvider() override;
  QString name() const override { return QStringLiteral("MySQL"); }
  TResult open(const QString& host, int port, const QString& user, const QString& password,
               const QString& database) override;
  void close() override;
  bool isOpen() const override { return m_mysql != nullptr; }
  TResult execute(const QString& sql, TDBResult* result, qint64* affected) override;
  TResult executeStreamed(const QString& sql, const TDBRowReceiver& to, bool* stopped) override;
  bool supportsPrepared() const override { return true; }
  TResult executePrepared(const QString& sql, const QVariantList& values, TDBResult* result,
                          qint64* affected) override;
  QString literal(const QVariant& value) const override;
  qint64 lastInsertId() const override;
  bool lastErrorLostConnection() const override { return m_lost; }
  bool linkDropped() const override;
  bool ping() override;
  bool supportsCompoundStatements() const override { return m_mariaDb; }

 private:
  TResult drainResults();
  // Sends one statement; the failure (and whether the link was lost) when it was refused.
  TResult sendQuery(const QString& sql);
  // The link's last error as a failure (source "MySQL").
  TResult failure(const QString& error) const;

  st_mysql* m_mysql = nullptr;
  std::unique_ptr<TMySqlStatements> m_statements;  // belongs to the open link
  qint64 m_lastInsertId = 0;
  bool m_lost = false;
  bool m_mariaDb = false;
};
