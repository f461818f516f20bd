#pragma once
#include <QString>
#include <memory>

#include "shared/db/dbresult.h"

class TDBConnection;
class TFirebirdProvider;
class TFirebirdCursor;

// Reads the rows of one Firebird select a page at a time, in linear time however big the table:
// by ranges of a whole-number key ("FIRST n ... WHERE key > last ORDER BY key", which walks the
// key's index), or, without such a key, in one pass of a cursor.
class TRowReader {
 public:
  // columns: the select list; from: the FROM clause (a table, or joined tables); keyColumn: the
  // key expression (empty for one pass) and keyIndex its place in the select list.
  TRowReader(TDBConnection& fb, TFirebirdProvider& provider, const QString& columns,
             const QString& from, const QString& keyColumn, int keyIndex, int pageRows);
  ~TRowReader();

  // The next page into rows (no rows at the end); false with the engine's words on failure.
  bool next(TDBResult* rows, QString* error);

 private:
  TDBConnection& m_fb;
  TFirebirdProvider& m_provider;
  QString m_columns;
  QString m_from;
  QString m_key;
  int m_keyIndex;
  int m_pageRows;
  bool m_started = false;
  bool m_done = false;
  QByteArray m_lastKey;
  std::unique_ptr<TFirebirdCursor> m_cursor;
};
