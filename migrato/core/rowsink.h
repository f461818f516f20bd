#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "migrato/core/typemap.h"

class TDBConnection;

using TRow = std::vector<std::optional<QByteArray>>;

struct TSinkColumn {
  QString name;  // MySQL column
  TValueKind kind;
};

// Where copied rows go in MySQL: they are collected for one table and written in one go.
class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // Starts a table: what was pending is dropped and the warnings count from zero.
  virtual void begin(const QString& table, const QList<TSinkColumn>& columns) = 0;
  // A row of values already normalised, in the order of the columns.
  virtual void add(const TRow& row) = 0;
  virtual qint64 pending() const = 0;
  // Writes the collected rows; *written gets the rows MySQL took. Nothing stays pending.
  virtual bool flush(qint64* written, QString* error) = 0;
  // Warnings MySQL gave for the table's flushes so far (values it had to change, rows it skipped) and
  // the first of their texts.
  qint64 warnings() const { return m_warnings; }
  QStringList warningTexts() const { return m_warningTexts; }

 protected:
  void collectWarnings(TDBConnection& my);
  void resetWarnings() {
    m_warnings = 0;
    m_warningTexts.clear();
  }
  qint64 m_warnings = 0;
  QStringList m_warningTexts;
};

// One LOAD DATA LOCAL INFILE per flush, from a data file in the temp folder named as the table.
class TLoadDataSink final : public TRowSink {
 public:
  TLoadDataSink(TDBConnection& my, const QString& folder);
  void begin(const QString& table, const QList<TSinkColumn>& columns) override;
  void add(const TRow& row) override;
  qint64 pending() const override { return m_rows; }
  bool flush(qint64* written, QString* error) override;
  qint64 pendingBytes() const { return m_data.size(); }

 private:
  TDBConnection& m_my;
  QString m_folder;
  QString m_table;
  QList<TSinkColumn> m_columns;
  QString m_statementTail;
  QByteArray m_data;
  qint64 m_rows = 0;
};

// Multi-row INSERT statements, for a server that refuses LOAD DATA LOCAL.
class TInsertSink final : public TRowSink {
 public:
  explicit TInsertSink(TDBConnection& my);
  void begin(const QString& table, const QList<TSinkColumn>& columns) override;
  void add(const TRow& row) override;
  qint64 pending() const override { return static_cast<qint64>(m_rows.size()); }
  bool flush(qint64* written, QString* error) override;

 private:
  TDBConnection& m_my;
  QString m_head;
  QList<TSinkColumn> m_columns;
  std::vector<TRow> m_rows;
};

// Whether this MySQL link may bulk-load local files: asks the server, and switches its
// local_infile on when it is off and the account may do so.
bool LocalInfileUsable(TDBConnection& my, QString* why);
