#pragma once
#include <QString>

class TDBConnection;

// Makes the database refuse the inserts into a table whose new row meets a condition (a trigger
// that raises an error), the way a lost link, a deadlock or a full disk refuses a write. The
// trigger goes again when the guard ends or allow() is called.
class TRefusedInserts {
 public:
  // `condition` is SQL over the new row, e.g. "new.id_obj = 1234" (test-made text only).
  TRefusedInserts(TDBConnection& conn, const QString& table, const QString& condition);
  // The rows of one event, by its Contact ID text.
  static QString eventText(const QString& contactId) {
    return QStringLiteral("new.str1 = '%1'").arg(contactId);
  }
  ~TRefusedInserts();
  TRefusedInserts(const TRefusedInserts&) = delete;
  TRefusedInserts& operator=(const TRefusedInserts&) = delete;

  bool ok() const { return m_ok; }
  void allow();

 private:
  TDBConnection& m_conn;
  QString m_name;
  bool m_ok = false;
};
