#pragma once
#include <QString>
#include <QStringList>

// Splits an SQL script into statements at ';' outside quotes and comments. Empty statements
// and comment-only pieces are dropped.
QStringList SplitSqlScript(const QString& script);
