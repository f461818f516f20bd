#pragma once
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

// The pieces of SQL text as the MariaDB server reads them. Binding, script splitting and the
// console's definition files all walk SQL through this one scanner, so a quote, a comment or a
// parameter means the same to each of them.
enum class TSqlPiece {
  Code,       // ordinary text between the other pieces
  Quoted,     // '...', "..." or `...`, quotes included (an unterminated one runs to the end)
  Comment,    // "#" or "-- " up to the line break (not included), or /* ... */
  Parameter,  // ":name" or "?name"
  Separator,  // ";"
};

// Rules, those of the server:
// - '...' and "...": a backslash takes the next character as it is, a doubled quote stands for
//   one; `...`: only a doubled back-quote, a backslash is an ordinary character.
// - "--" opens a comment only before white space, a control character or the end ("5--1" is
//   5 - -1); "#" always does; "/*" runs to the next "*/" (no nesting; "/*!...*/" too).
// - A parameter is ":" or "?" followed by a name of letters (any script), digits, "_" and "$"
//   that is not digits alone; "::" and ":=" are code, and so is a ":" right after another ":".
class TSqlScanner {
 public:
  // The text must outlive the scanner: pieces are views into it.
  explicit TSqlScanner(QStringView sql) : m_sql(sql) {}

  // Moves to the next piece; false at the end of the text.
  bool next();

  TSqlPiece kind() const { return m_kind; }
  QStringView text() const { return m_sql.mid(m_start, m_length); }
  qsizetype position() const { return m_start; }
  // A parameter's name without its marker, and the marker (':' or '?').
  QStringView name() const { return m_kind == TSqlPiece::Parameter ? text().mid(1) : QStringView(); }
  QChar marker() const { return m_kind == TSqlPiece::Parameter ? m_sql[m_start] : QChar(); }

 private:
  // Length of the piece that starts at i when it is not code, else 0 (kind set when not 0).
  qsizetype special(qsizetype i, TSqlPiece* kind) const;

  QStringView m_sql;
  qsizetype m_pos = 0;
  qsizetype m_start = 0;
  qsizetype m_length = 0;
  TSqlPiece m_kind = TSqlPiece::Code;
};

// The parameters of a statement, each once (whatever its case), in order of appearance: the
// parameter list of the console's definition files.
QStringList SqlParamNames(const QString& sql);
