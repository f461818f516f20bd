#include "shared/db/sqlparams.h"

namespace {
bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Copies sql to out, handing every ":name" outside quotes and comments to `replace`, which
// appends what stands for it (false stops the scan).
bool RewriteNames(const QString& sql, QString* out,
                  const std::function<bool(const QString& name, QString* result)>& replace) {
  QString result;
  result.reserve(sql.size() + 64);
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      // Copy the quoted run whole; a backslash escapes the next character except in back-quotes.
      qsizetype j = i + 1;
      while (j < n) {
        if (sql[j] == QLatin1Char('\\') && c != QLatin1Char('`')) { j += 2; continue; }
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
          break;
        }
        ++j;
      }
      j = qMin(j + 1, n);
      result += sql.mid(i, j - i);
      i = j;
    } else if ((c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-') &&
                (i + 2 >= n || sql[i + 2].isSpace() || sql[i + 2].unicode() < 0x20)) ||
               c == QLatin1Char('#')) {
      // As the server reads it: "--" opens a comment only before white space ("5--:n" is 5 - -n).
      qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
      j = j < 0 ? n : j;
      result += sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      result += sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1]) &&
               (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
      qsizetype j = i + 1;
      while (j < n && isNameChar(sql[j])) ++j;
      if (!replace(sql.mid(i + 1, j - i - 1), &result)) return false;
      i = j;
    } else {
      result += c;
      ++i;
    }
  }
  *out = result;
  return true;
}
}  // namespace

const QVariant* FindSqlParam(const TSqlParams& params, const QString& name) {
  auto it = params.constFind(name);
  if (it != params.constEnd()) return &it.value();
  for (auto i = params.constBegin(); i != params.constEnd(); ++i)
    if (i.key().compare(name, Qt::CaseInsensitive) == 0) return &i.value();
  return nullptr;
}

bool BindNamedParams(const QString& sql, const TSqlParams& params,
                     const std::function<QString(const QVariant&)>& literal, QString* out,
                     QString* error) {
  return RewriteNames(sql, out, [&](const QString& name, QString* result) {
    const QVariant* value = FindSqlParam(params, name);
    if (!value) {
      if (error) *error = QStringLiteral("No value for parameter :") + name;
      return false;
    }
    *result += literal(*value);
    return true;
  });
}

QString PositionalParams(const QString& sql, QStringList* names) {
  QString out;
  names->clear();
  RewriteNames(sql, &out, [&](const QString& name, QString* result) {
    names->append(name);
    *result += QLatin1Char('?');
    return true;
  });
  return out;
}
