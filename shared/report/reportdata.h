#pragma once
#include <QString>

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "shared/result/result.h"

// Where the queries of a template run: "main" is the program's database, "second" the one a
// template reaches through connectDB1 in the report tool's settings.
class TReportDataAccess {
 public:
  virtual ~TReportDataAccess() = default;
  // Runs sql with its ":name" parameters bound to params by the database layer.
  virtual TResult query(const QString& database, const QString& sql, const TSqlParams& params, TIterator* out) = 0;
  // The same, handing the rows over one at a time as they come (*stopped: the receiver stopped).
  // This default reads the whole result first.
  virtual TResult stream(const QString& database, const QString& sql, const TSqlParams& params, const TDBRowReceiver& to,
                         bool* stopped);
};

// The two connections of a program (second may be null: a template asking for it gets an error).
class TReportDatabases final : public TReportDataAccess {
 public:
  explicit TReportDatabases(TDBConnection* main, TDBConnection* second = nullptr) : m_main(main), m_second(second) {}
  void setSecond(TDBConnection* second) { m_second = second; }
  TResult query(const QString& database, const QString& sql, const TSqlParams& params, TIterator* out) override;
  TResult stream(const QString& database, const QString& sql, const TSqlParams& params, const TDBRowReceiver& to,
                 bool* stopped) override;

 private:
  TDBConnection* connection(const QString& database) const { return database == u"second" ? m_second : m_main; }
  TDBConnection* m_main;
  TDBConnection* m_second;
};
