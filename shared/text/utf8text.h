#pragma once
#include <QString>

// Text written in our sources (UTF-8, like every source file) as a QString: log lines, SQL,
// parameter and column names. Never read it as Latin-1: Russian lines would be garbled.
QString Utf8Text(const char* text);
