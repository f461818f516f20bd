#pragma once
#include <QDateTime>

class TDBConnection;

// The database server's clock as seen from here: offset = server time - local time, whole seconds.
class TMyServer {
 public:
  // "select current_timestamp as T"; a failure leaves the offset at 0.
  bool measure(TDBConnection& conn);
  qint64 offset() const { return m_offset; }
  QDateTime now() const { return QDateTime::currentDateTime().addSecs(m_offset); }

 private:
  qint64 m_offset = 0;
};
