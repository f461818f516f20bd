#pragma once
#include <QString>
#include <QVariant>
#include <functional>

// A value as a literal of SQL text: NULL, a number, hexadecimal bytes, or a quoted text. Only the
// quoting of texts differs between engines, so the engine hands in its own.
using TQuoteText = std::function<QString(const QString&)>;
QString SqlLiteral(const QVariant& value, const TQuoteText& quoteText);
