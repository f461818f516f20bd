#pragma once
#include <QString>

// Escapes text for use inside a quoted MySQL literal: backslash, apostrophe, double quote,
// NUL, CR, LF and Ctrl-Z (0x1A), in that order, as the server reads them back. The result carries no surrounding quotes.
QString MySqlEscape(const QString& text);
// The escaped text in apostrophes, ready to stand in a statement.
QString MySqlQuoted(const QString& text);
