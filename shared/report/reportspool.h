#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include "shared/db/dbresult.h"

// The rows of a report's data query kept in a temporary file between the two passes of a report
// that prints "page N of M": the query runs once, and memory holds one row however long the
// report. Written once, then read once from the start.
class TReportRowSpool {
 public:
  // False with error() when the file cannot be made.
  bool open();
  bool write(const TDBRow& row);
  // Ends writing; reading starts at the first row.
  bool rewind();
  // The next row into *row (its buffers reused); false at the end or on a failure (error()).
  bool read(TDBRow* row);
  qint64 rows() const { return m_rows; }
  QString error() const { return m_error; }

 private:
  bool flush();
  bool fill(qsizetype need);
  bool fail(const QString& what);

  QTemporaryFile m_file;
  QByteArray m_buffer;
  qsizetype m_pos = 0;
  qint64 m_rows = 0;
  qint64 m_read = 0;
  bool m_writing = true;
  QString m_error;
};
