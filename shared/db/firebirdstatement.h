#pragma once
#include <ibase.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "shared/db/dbresult.h"
#include "shared/result/result.h"

// The status vector of one Firebird call, with its message as text.
struct TFbStatus {
  ISC_STATUS_ARRAY vector{};
  QString message;  // our own failure, not the engine's
  bool failed() const { return !message.isEmpty() || (vector[0] == 1 && vector[1] != 0); }
  ISC_STATUS code() const { return failed() ? vector[1] : 0; }
  QString text() const;
  // The server or the network went away (the statement may or may not have run).
  bool linkLost() const;
};

// One prepared DSQL statement on an attachment and transaction. Columns come back as the text
// forms the MySQL provider gives: integers and scaled numbers as exact decimals, floating
// numbers as their shortest text, dates as "yyyy-MM-dd", times as "HH:mm:ss", timestamps as
// "yyyy-MM-dd HH:mm:ss" (".zzzz" when there are fractions), booleans as 1/0, texts and text
// blobs from the link's WIN1251 to UTF-8, binary texts and blobs as their bytes.
class TFbStatement {
 public:
  // rawTexts: texts are handed on in the link's own character set, unconverted (a link that
  // speaks UTF8 already, or a reader that wants the WIN1251 bytes).
  TFbStatement(isc_db_handle* db, isc_tr_handle* tr, int dialect, bool rawTexts);
  ~TFbStatement();
  TFbStatement(const TFbStatement&) = delete;
  TFbStatement& operator=(const TFbStatement&) = delete;

  bool prepare(const QByteArray& sql, TFbStatus* status);
  bool execute(TFbStatus* status);
  bool returnsRows() const { return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd; }
  // Appends up to maxRows rows (all when maxRows <= 0); *done when the result has no more.
  bool fetch(int maxRows, TDBResult* into, bool* done, TFbStatus* status);
  QStringList columns() const;
  // Rows changed by an insert, update or delete; the rows of a procedure's single answer.
  qint64 affected() const;
  void free();

 private:
  bool cell(const XSQLVAR& var, std::optional<QByteArray>* out, TFbStatus* status);
  bool readBlob(const ISC_QUAD& id, bool text, QByteArray* out, TFbStatus* status);

  isc_db_handle* m_db;
  isc_tr_handle* m_tr;
  int m_dialect;
  bool m_rawTexts;
  isc_stmt_handle m_stmt = 0;
  int m_type = 0;
  std::vector<char> m_sqlda;   // the XSQLDA of the output columns
  std::vector<char> m_buffer;  // their data and null indicators
  std::vector<ISC_SHORT> m_nulls;
  bool m_executed = false;
  bool m_procedureRowPending = false;
  qint64 m_procedureRows = 0;
};

// Rows of one select, fetched a batch at a time (see TFirebirdProvider::openCursor).
class TFirebirdCursor {
 public:
  explicit TFirebirdCursor(std::unique_ptr<TFbStatement> statement) : m_statement(std::move(statement)) {}
  // Replaces rows' contents with up to maxRows next rows. atEnd() turns true once the last row
  // has been handed out.
  TResult fetch(int maxRows, TDBResult* rows);
  bool atEnd() const { return m_done; }
  bool lastErrorLostConnection() const { return m_lost; }

 private:
  std::unique_ptr<TFbStatement> m_statement;
  bool m_done = false;
  bool m_lost = false;
};
