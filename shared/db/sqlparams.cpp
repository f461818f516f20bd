/*
 * Rewrites the parameters that TSqlScanner finds in SQL text in one of two ways: into literals
 * bound from a map, or into positional "?" markers with their names listed. Both paths copy every
 * other piece unchanged through RewriteParams. They differ only in what they append for each
 * parameter.
 */
#include "shared/db/sqlparams.h"

#include "shared/db/sqlscanner.h"

namespace {

// Copies sql to out, handing every parameter to `replace`, which appends what stands for it
// (false stops the copy).
bool RewriteParams(const QString& sql, QString* out,
                   const std::function<bool(const QString& name, QString* result)>& replace) {
  // The text is built in a local string and copied to out only after the whole statement is done,
  // so a failed bind leaves out unchanged.
  QString result;
  result.reserve(sql.size() + 64);
  TSqlScanner scan(sql);
  while (scan.next()) {
    if (scan.kind() != TSqlPiece::Parameter) {
      result += scan.text();
    } else if (!replace(scan.name().toString(), &result)) {
      return false;
    }
  }
  *out = result;
  return true;
}

}  // namespace

const QVariant* FindSqlParam(const TSqlParams& params, const QString& name) {
  auto it = params.constFind(name);
  if (it != params.constEnd()) return &it.value();
  // The fallback walks the map in its sorted key order, so when two keys differ only in case, the
  // first in that order wins.
  for (auto i = params.constBegin(); i != params.constEnd(); ++i)
    if (i.key().compare(name, Qt::CaseInsensitive) == 0) return &i.value();
  return nullptr;
}

bool BindNamedParams(const QString& sql, const TSqlParams& params,
                     const std::function<QString(const QVariant&)>& literal, QString* out,
                     QString* error) {
  return RewriteParams(sql, out, [&](const QString& name, QString* result) {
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
  // The lambda never returns false, so the result of RewriteParams is not checked here.
  RewriteParams(sql, &out, [&](const QString& name, QString* result) {
    names->append(name);
    *result += QLatin1Char('?');
    return true;
  });
  return out;
}
