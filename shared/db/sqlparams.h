#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "shared/result/result.h"

// Named parameters of a statement: ":name" (or "?name", as the console's definition files also
// write them) in the SQL text, a value in the map. What counts as a parameter is the scanner's
// rule (shared/db/sqlscanner.h): never inside quotes, back-quotes or comments.
using TSqlParams = QVariantMap;

// Replaces each parameter by literal(value). A name the map lacks is an error (the statement is
// not run half-bound).
TResult BindNamedParams(const QString& sql, const TSqlParams& params,
                        const std::function<QString(const QVariant&)>& literal, QString* out);

// The same statement for a server-side prepared form: each parameter becomes "?" and `names` gets
// the names in the order of the markers (a name used twice is listed twice).
QString PositionalParams(const QString& sql, QStringList* names);

// The value of `name` (exact, else regardless of case); null when the map lacks it.
const QVariant* FindSqlParam(const TSqlParams& params, const QString& name);
