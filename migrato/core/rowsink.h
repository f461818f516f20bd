#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "migrato/core/typemap.h"

class TDBConnection;

// Values in their text forms; texts are cp1251 bytes, as the Firebird link hands them over and
// as the tables keep them.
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
  // Hands the collected rows on to MySQL; the write may end later. *written gets the rows MySQL
  // took in writes that have ended since the last call; false when one of them failed.
  virtual bool flush(qint64* written, QString* error) = 0;
  // Writes what is collected and waits for every write to end; *written as for flush().
  virtual bool finish(qint64* written, QString* error) = 0;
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
// The load runs on a thread of the sink's own while the copy reads the next batch, so reading
// and loading overlap; one load at a time, so one data file at a time. While a load runs the
// MySQL connection is the loader's: the copy uses it again only after finish().
class TLoadDataSink final : public TRowSink {
 public:
  TLoadDataSink(TDBConnection& my, const QString& folder);
  ~TLoadDataSink() override;
  void begin(const QString& table, const QList<TSinkColumn>& columns) override;
  void add(const TRow& row) override;
  qint64 pending() const override { return m_rows; }
  bool flush(qint64* written, QString* error) override;
  bool finish(qint64* written, QString* error) override;

 private:
  // Waits until no load runs and takes what the last ones left.
  bool settle(qint64* written, QString* error);
  void loaderLoop();
  bool load(const QByteArray& data, const QString& table, const QString& tail, qint64* written, QString* error);

  TDBConnection& m_my;
  QString m_folder;
  QString m_table;
  QList<TSinkColumn> m_columns;
  QString m_statementTail;
  QByteArray m_data;
  qint64 m_rows = 0;

  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_busy = false;  // a load is handed over or running
  bool m_quit = false;
  QByteArray m_inFlight;
  QString m_inFlightTable;
  QString m_inFlightTail;
  qint64 m_loaded = 0;  // rows of ended loads not yet reported
  QString m_loadError;  // the first failed load's error
  std::thread m_loader;
};

// Multi-row INSERT statements, for a server that refuses LOAD DATA LOCAL.
class TInsertSink final : public TRowSink {
 public:
  explicit TInsertSink(TDBConnection& my);
  void begin(const QString& table, const QList<TSinkColumn>& columns) override;
  void add(const TRow& row) override;
  qint64 pending() const override { return static_cast<qint64>(m_rows.size()); }
  bool flush(qint64* written, QString* error) override;
  bool finish(qint64* written, QString* error) override { return flush(written, error); }

 private:
  TDBConnection& m_my;
  QString m_head;
  QList<TSinkColumn> m_columns;
  std::vector<TRow> m_rows;
};

// Whether this MySQL link may bulk-load local files: asks the server, and switches its
// local_infile on when it is off and the account may do so.
bool LocalInfileUsable(TDBConnection& my, QString* why);
