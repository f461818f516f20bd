#pragma once
#include <QByteArray>
#include <optional>

#include "migrato/core/typemap.h"

// Values on their way into MySQL.

// The value as MySQL takes it for its kind: dates, times and date-times without fractions of a
// second; a value that cannot be read as its kind (a date that is no date, a number that is not
// finite) becomes NULL and *nulled counts it. NULL stays NULL.
std::optional<QByteArray> NormalizeValue(TValueKind kind, const std::optional<QByteArray>& value,
                                         qint64* nulled);

// Appends one field of a data file for LOAD DATA (cp1251 text, fields separated by tabs, nothing enclosing
// them, the backslash as escape character, lines ending in CR LF): NULL as \N; backslash, tab,
// CR, LF and NUL escaped so that a text arrives as it was; binary values as hexadecimal digits,
// which the load turns back with UNHEX.
void AppendLoadField(QByteArray& line, TValueKind kind, const std::optional<QByteArray>& value);

// The end of one line of a data file.
inline constexpr char kLoadLineEnd[] = "\r\n";
