#pragma once
#include <QString>
#include <QStringList>

// The lines of a log file as written ("dd.MM.yyyy HH:mm:ss:zzz # text"), and their texts alone.
// A missing file reads as no lines.
QStringList LogFileLines(const QString& path);
QStringList LogFileTexts(const QString& path);
