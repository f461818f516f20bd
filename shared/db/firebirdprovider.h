#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

#include "shared/db/dbprovider.h"
#include "shared/db/firebirdstatement.h"

// Firebird (and InterBase) through the Firebird client library. A database given as a plain file
// path is opened by the embedded engine in this process; "host:path" (or "host/port:path") goes
// to a Firebird server. Texts cross the link as WIN1251 and are handed on as UTF-8, like the
// MySQL provider's.
//
// Read-only mode (the default, as every reader of an old installation opens it): one read-only,
// read-committed, record-version transaction starts with the connection and is rolled back when
// it closes. Read-write mode commits each statement by itself unless "START TRANSACTION" opened
// a transaction, which "COMMIT" or "ROLLBACK" ends.
class TFirebirdProvider final : public TDBProvider {
 public:
  struct Options {
    bool readOnly = true;
    int dialect = 1;
    QByteArray charset = QByteArrayLiteral("WIN1251");
    // False: texts and text blobs keep the link's WIN1251 bytes instead of becoming UTF-8, for a
    // reader that writes them on in the same code page (the copier's data files).
    bool textsAsUtf8 = true;
  };

  TFirebirdProvider();
  explicit TFirebirdProvider(const Options& options);
  ~TFirebirdProvider() override;

  QString name() const override { return QStringLiteral("Firebird"); }
  // host empty: the database text as it stands; otherwise host/port:database (port 3050 when 0).
  TResult open(const QString& host, int port, const QString& user, const QString& password,
               const QString& database) override;
  void close() override;
  bool isOpen() const override { return m_db != 0; }
  TResult execute(const QString& sql, TDBResult* result, qint64* affected) override;
  QString literal(const QVariant& value) const override;
  qint64 lastInsertId() const override { return 0; }
  bool lastErrorLostConnection() const override { return m_lost; }
  bool ping() override;

  // A select whose rows are fetched a batch at a time, for tables too big to hold at once. The
  // cursor belongs to this connection and its transaction and must be dropped before close().
  TResult openCursor(const QString& sql, std::unique_ptr<TFirebirdCursor>* cursor);

  // The SQL dialect the open database was created with (0 when unknown).
  int databaseDialect() const { return m_databaseDialect; }

  // Creates a new database file (or one on a server, "host:path") with the given dialect and
  // default character set; the file must not exist.
  static TResult createDatabase(const QString& database, const QString& user, const QString& password,
                                int dialect, const QByteArray& charset);

 private:
  TResult startTransaction(bool readOnly);
  TResult endTransaction(bool commit);
  TResult transactionStatement(const QString& sql, bool* handled);
  TResult fail(const TFbStatus& status);
  TResult failure(const QString& error) const;

  Options m_options;
  unsigned int m_db = 0;
  unsigned int m_tr = 0;
  bool m_explicit = false;  // read-write mode: a transaction the caller started
  bool m_lost = false;
  int m_databaseDialect = 0;
};
