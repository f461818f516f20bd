#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

// Named parameters of a statement: ":name" in the SQL text, a value in the map.
using TSqlParams = QVariantMap;

// Replaces each ":name" outside quotes, back-quotes and comments by literal(value). A name the
// map lacks is an error (the statement is not run half-bound). "::" and ":=" stay as they are.
bool BindNamedParams(const QString& sql, const TSqlParams& params,
                     const std::function<QString(const QVariant&)>& literal, QString* out,
                     QString* error);

// The same statement for a server-side prepared form: each ":name" becomes "?" and `names` gets
// the names in the order of the markers (a name used twice is listed twice).
QString PositionalParams(const QString& sql, QStringList* names);

// The value of `name` (exact, else regardless of case); null when the map lacks it.
const QVariant* FindSqlParam(const TSqlParams& params, const QString& name);
