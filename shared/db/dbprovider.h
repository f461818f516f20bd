#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "shared/db/dbresult.h"
#include "shared/result/result.h"

// One database engine behind a TDBConnection. MySQL (MariaDB client) is the one in use; a
// Firebird provider can stand beside it with the same operations.
class TDBProvider {
 public:
  virtual ~TDBProvider() = default;
  virtual QString name() const = 0;
  virtual TResult open(const QString& host, int port, const QString& user, const QString& password,
                       const QString& database) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Runs one statement; fills result when it returns rows (result may be null to discard).
  virtual TResult execute(const QString& sql, TDBResult* result, qint64* affected) = 0;
  // Runs one statement and hands its rows to the receiver as they arrive, without keeping them;
  // *stopped tells a receiver's stop from the end of the rows. Engines without a streaming read
  // fetch the whole result first.
  virtual TResult executeStreamed(const QString& sql, const TDBRowReceiver& to, bool* stopped) {
    TDBResult all;
    const TResult r = execute(sql, &all, nullptr);
    if (!r) return r;
    if (to.columns) to.columns(all.columns);
    for (const TDBRow& row : all.rows)
      if (!to.row(row)) {
        if (stopped) *stopped = true;
        break;
      }
    return r;
  }
  // Engines that keep statements prepared on the server for reuse on this link.
  virtual bool supportsPrepared() const { return false; }
  // Runs one statement with "?" markers bound to values in order, through a prepared form that
  // the provider keeps for the statement's text while the link lasts.
  virtual TResult executePrepared(const QString& sql, const QVariantList& values, TDBResult* result,
                                  qint64* affected) {
    Q_UNUSED(sql) Q_UNUSED(values) Q_UNUSED(result) Q_UNUSED(affected)
    return TResult::Fail(name(), QStringLiteral("Prepared statements are not supported by ") + name());
  }
  // The value as a literal of this engine's SQL (NULL, a number, or a quoted, escaped text).
  virtual QString literal(const QVariant& value) const = 0;
  virtual qint64 lastInsertId() const = 0;
  // True when the last failure means the link to the server is gone.
  virtual bool lastErrorLostConnection() const = 0;
  // True when the server has already closed the idle link (seen without a round trip).
  virtual bool linkDropped() const { return false; }
  virtual bool ping() = 0;
  // Whether the server runs compound statements (BEGIN NOT ATOMIC ... END) outside stored
  // programs: MariaDB does, MySQL does not. Told at connect from the server's version.
  virtual bool supportsCompoundStatements() const { return false; }
};
