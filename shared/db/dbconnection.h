#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "shared/db/dbparams.h"
#include "shared/db/dbprovider.h"
#include "shared/db/iterator.h"
#include "shared/db/sqlparams.h"

// One database connection. Statements take named parameters (":name") that the connection
// turns into literals of its engine, so no outside value is ever spliced into SQL as text.
// A link lost to the server fails the statement in hand; the next statement reconnects, except
// inside a transaction: the server has rolled that back, so every statement up to its end fails
// rather than run half of the work on a fresh link.
class TDBConnection {
 public:
  TDBConnection();  // provider by MySQLMode
  explicit TDBConnection(std::unique_ptr<TDBProvider> provider);
  ~TDBConnection();
  TDBConnection(const TDBConnection&) = delete;
  TDBConnection& operator=(const TDBConnection&) = delete;

  // Opens the connection; on failure keeps the error text and leaves the connection closed.
  bool MyConnectDB(const QString& user, const QString& password, const QString& database,
                   const QString& server, int port);
  bool MyConnectDB(const TDBParams& params);
  void close();
  bool isConnected() const;
  // Checks the link and reopens it when it was lost; true when usable afterwards.
  bool ensureConnected();
  // Open, and neither a failed statement nor the server has dropped the link (no round trip).
  bool linkAlive() const;

  // Runs one statement whose rows (if any) are not wanted.
  bool exec(const QString& sql, const TSqlParams& params = {}, qint64* affected = nullptr);
  // Runs one statement and hands its rows to out (an empty iterator on failure).
  bool open(const QString& sql, const TSqlParams& params, TIterator* out);
  // Runs one statement and hands its rows to the receiver as the server sends them, holding one
  // row at a time: for results too large to keep (long reports). The link carries nothing else
  // until the call returns. *stopped tells a receiver's stop from the end of the rows.
  bool stream(const QString& sql, const TSqlParams& params, const TDBRowReceiver& to, bool* stopped = nullptr);
  // The same, returning the iterator; lastError() tells a failure from an empty result.
  TIterator select(const QString& sql, const TSqlParams& params = {});
  // As exec() and open(), for statements run again and again with new values: the server keeps
  // the parsed statement for this link and receives only the values (engines without that run
  // the statement as text). The statement's text must not change from call to call.
  bool execPrepared(const QString& sql, const TSqlParams& params = {}, qint64* affected = nullptr);
  bool openPrepared(const QString& sql, const TSqlParams& params, TIterator* out);

  // Explicit transactions (TDBTransaction wraps them).
  bool beginTransaction();
  bool commitTransaction();
  void rollbackTransaction();
  bool inTransaction() const { return m_inTransaction; }

  qint64 lastInsertId() const;
  QString lastError() const { return m_error; }
  bool lastErrorLostConnection() const;
  TDBParams params() const { return m_params; }
  TDBProvider& provider() { return *m_provider; }

  // Text values are reduced to what cp1251 holds ("?" for the rest) unless a table keeps UTF-8.
  void setCp1251Texts(bool on) { m_cp1251 = on; }
  QString literal(const QVariant& value) const;

 private:
  bool bind(const QString& sql, const TSqlParams& params, QString* out);
  bool run(const QString& sql, const TSqlParams& params, TDBResult* result, qint64* affected);
  bool runPrepared(const QString& sql, const TSqlParams& params, TDBResult* result, qint64* affected);
  bool readyToRun();
  // Keeps the error of a failed outcome for lastError(); true on success.
  bool took(const TResult& outcome);
  // Runs a statement into fresh rows and hands them to out (an empty iterator on failure).
  bool fetch(TIterator* out, const std::function<bool(TDBResult*)>& runner);
  // A statement's prepared form: "?" markers and the parameter names in their order.
  struct TPositionalForm {
    QString sql;
    QStringList names;
  };
  const TPositionalForm& positionalForm(const QString& sql);

  std::unique_ptr<TDBProvider> m_provider;
  TDBParams m_params;
  bool m_everOpened = false;
  bool m_cp1251 = true;
  bool m_inTransaction = false;
  QString m_error;
  QHash<QString, TPositionalForm> m_positional;
};

// Transaction guard: rolled back on destruction unless committed.
class TDBTransaction {
 public:
  explicit TDBTransaction(TDBConnection& conn);
  ~TDBTransaction();
  TDBTransaction(const TDBTransaction&) = delete;
  TDBTransaction& operator=(const TDBTransaction&) = delete;
  bool started() const { return m_started; }
  bool commit();

 private:
  TDBConnection& m_conn;
  bool m_started = false;
  bool m_done = false;
};

// Statements and log-ins of this process that failed (all connections), for the programs'
// health figures.
quint64 DatabaseErrorsTotal();
