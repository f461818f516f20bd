#include "shared/db/sqlscript.h"

namespace {
bool hasCode(const QString& piece) {
  // A piece that holds nothing but white space and comments is no statement.
  QString s = piece;
  qsizetype i = 0;
  while (i < s.size()) {
    if (s[i].isSpace()) { ++i; continue; }
    if (s.mid(i, 2) == QLatin1String("--") || s[i] == QLatin1Char('#')) {
      const qsizetype e = s.indexOf(QLatin1Char('\n'), i);
      if (e < 0) return false;
      i = e + 1;
      continue;
    }
    if (s.mid(i, 2) == QLatin1String("/*")) {
      const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
      if (e < 0) return false;
      i = e + 2;
      continue;
    }
    return true;
  }
  return false;
}
}  // namespace

QStringList SplitSqlScript(const QString& script) {
  QStringList out;
  QString current;
  const qsizetype n = script.size();
  qsizetype i = 0;
  auto flush = [&] {
    if (hasCode(current)) out << current.trimmed();
    current.clear();
  };
  while (i < n) {
    const QChar c = script[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      qsizetype j = i + 1;
      while (j < n) {
        if (script[j] == QLatin1Char('\\') && c != QLatin1Char('`')) { j += 2; continue; }
        if (script[j] == c) {
          if (j + 1 < n && script[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      j = qMin(j + 1, n);
      current += script.mid(i, j - i);
      i = j;
    } else if ((c == QLatin1Char('-') && i + 1 < n && script[i + 1] == QLatin1Char('-')) ||
               c == QLatin1Char('#')) {
      qsizetype j = script.indexOf(QLatin1Char('\n'), i);
      j = j < 0 ? n : j;
      current += script.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && script[i + 1] == QLatin1Char('*')) {
      qsizetype j = script.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      current += script.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char(';')) {
      flush();
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  flush();
  return out;
}
