/*
 * Converts a UTF-8 source string literal into a QString.
 */
#include "shared/text/utf8text.h"

QString Utf8Text(const char* text) { return QString::fromUtf8(text); }
