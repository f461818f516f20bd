#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

#include "shared/db/dbresult.h"

// Raised by a row iterator asked for a column its result does not have (a programming error,
// caught by the routine that owns the statement).
class TDBError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Forward-only walk over the rows of one statement. The first next() does not move (it says
// whether a row exists); every later next() moves first. An iterator without a result is empty.
class TIterator {
 public:
  TIterator() = default;
  explicit TIterator(std::shared_ptr<const TDBResult> result);

  int Getcount() const;
  bool next();
  void reset();

  bool hasColumn(const QString& name) const;
  QVariant get(const QString& name) const;
  bool isNull(const QString& name) const;
  int getInt(const QString& name, int aDefault = 0) const;
  qint64 getInt64(const QString& name, qint64 aDefault = 0) const;
  QString getString(const QString& name, const QString& aDefault = QString()) const;
  QDateTime getDateTime(const QString& name, const QDateTime& aDefault = QDateTime()) const;
  double getFloat(const QString& name, double aDefault = 0) const;
  bool getBool(const QString& name, bool aDefault = false) const;
  qint64 getTimestamp(const QString& name, qint64 aDefault = 0) const;  // seconds since epoch
  QByteArray getStream(const QString& name) const;  // hexadecimal text to bytes; empty for NULL

  // The same by column position (0-based), for "select count(*)"-like statements.
  int getInt(int column, int aDefault = 0) const;
  qint64 getInt64(int column, qint64 aDefault = 0) const;
  QString getString(int column, const QString& aDefault = QString()) const;
  QDateTime getDateTime(int column, const QDateTime& aDefault = QDateTime()) const;

  const TDBResult* result() const { return m_result.get(); }

 private:
  const std::optional<QByteArray>* cell(const QString& name) const;
  const std::optional<QByteArray>* cell(int column) const;

  std::shared_ptr<const TDBResult> m_result;
  int m_row = 0;
  bool m_seekFirst = true;
};

// Date-time text of the server ("yyyy-MM-dd HH:mm:ss[.zzz]") as local time; invalid on failure.
QDateTime ParseDbDateTime(const QByteArray& text);
