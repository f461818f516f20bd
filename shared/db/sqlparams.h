#pragma once
#include <QString>
#include <QVariantMap>
#include <functional>

// Named parameters of a statement: ":name" in the SQL text, a value in the map.
using TSqlParams = QVariantMap;

// Replaces each ":name" outside quotes, back-quotes and comments by literal(value). A name the
// map lacks is an error (the statement is not run half-bound). "::" and ":=" stay as they are.
bool BindNamedParams(const QString& sql, const TSqlParams& params,
                     const std::function<QString(const QVariant&)>& literal, QString* out,
                     QString* error);
