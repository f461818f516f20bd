/*
 * Splits SQL text into code, quoted, comment, parameter and separator pieces by the server's
 * lexical rules. next() asks special() whether a non-code piece starts at the current position. If
 * none does, next() gathers code up to the next position where special() reports one. Pieces are
 * offsets into the view, so no text is copied.
 */
#include "shared/db/sqlscanner.h"

namespace {

bool isNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

qsizetype lineEnd(QStringView sql, qsizetype from) {
  const qsizetype e = sql.indexOf(QLatin1Char('\n'), from);
  return e < 0 ? sql.size() : e;
}

}  // namespace

qsizetype TSqlScanner::special(qsizetype i, TSqlPiece* kind) const {
  const qsizetype n = m_sql.size();
  const QChar c = m_sql[i];
  const QChar after = i + 1 < n ? m_sql[i + 1] : QChar();
  switch (c.unicode()) {
    case '\'':
    case '"':
    case '`': {
      // In '...' and "..." a backslash skips the next character, and a doubled quote is part of
      // the text, so 'it''s' is one piece; back-quoted names honour only the doubling.
      const bool backslash = c != QLatin1Char('`');
      qsizetype j = i + 1;
      while (j < n) {
        if (backslash && m_sql[j] == QLatin1Char('\\')) {
          j += 2;
        } else if (m_sql[j] == c) {
          if (j + 1 < n && m_sql[j + 1] == c) j += 2;
          else break;
        } else {
          ++j;
        }
      }
      *kind = TSqlPiece::Quoted;
      // When there is no closing quote, j reaches n, and qMin stops the piece from running one
      // past the end.
      return qMin(j + 1, n) - i;
    }
    case '#':
      *kind = TSqlPiece::Comment;
      return lineEnd(m_sql, i) - i;
    case '-': {
      if (after != QLatin1Char('-')) return 0;
      const QChar third = i + 2 < n ? m_sql[i + 2] : QChar();
      // The third character must be absent, white space or a control character below 0x20; in
      // "5--1" it is '1', so both dashes stay code.
      if (i + 2 < n && !third.isSpace() && third.unicode() >= 0x20) return 0;
      *kind = TSqlPiece::Comment;
      return lineEnd(m_sql, i) - i;
    }
    case '/': {
      if (after != QLatin1Char('*')) return 0;
      const qsizetype e = m_sql.indexOf(QLatin1String("*/"), i + 2);
      *kind = TSqlPiece::Comment;
      return (e < 0 ? n : e + 2) - i;
    }
    case ';':
      *kind = TSqlPiece::Separator;
      return 1;
    case ':':
    case '?': {
      // A marker right after ':' is code, so in "a::b" neither colon starts a parameter.
      if (i > 0 && m_sql[i - 1] == QLatin1Char(':')) return 0;
      qsizetype j = i + 1;
      bool digitsOnly = true;
      while (j < n && isNameChar(m_sql[j])) {
        digitsOnly = digitsOnly && m_sql[j].isDigit();
        ++j;
      }
      // An empty name, as in ":=", or digits alone are code, so the ":30" of a time such as 12:30
      // never becomes a parameter.
      if (j == i + 1 || digitsOnly) return 0;
      *kind = TSqlPiece::Parameter;
      return j - i;
    }
    default:
      return 0;
  }
}

bool TSqlScanner::next() {
  const qsizetype n = m_sql.size();
  if (m_pos >= n) return false;
  m_start = m_pos;
  TSqlPiece kind = TSqlPiece::Code;
  qsizetype length = special(m_pos, &kind);
  if (length == 0) {
    // A run of code up to the next piece of another kind.
    qsizetype j = m_pos + 1;
    // special() is tried at every later position, so a lone '-' or '/' that starts nothing joins
    // the code run.
    TSqlPiece ignored;
    while (j < n && special(j, &ignored) == 0) ++j;
    kind = TSqlPiece::Code;
    length = j - m_pos;
  }
  m_kind = kind;
  m_length = length;
  m_pos += length;
  return true;
}

QStringList SqlParamNames(const QString& sql) {
  QStringList names;
  TSqlScanner scan(sql);
  while (scan.next()) {
    if (scan.kind() != TSqlPiece::Parameter) continue;
    // Matching ignores case, so ":Id" followed by ":id" gives one entry, spelled "Id".
    const QString name = scan.name().toString();
    if (!names.contains(name, Qt::CaseInsensitive)) names << name;
  }
  return names;
}
