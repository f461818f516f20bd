#pragma once
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

// Process-wide logging switches shared by every logger of a program.

// Master switch of all log files; read on every line, so it can change while running.
extern std::atomic<bool> WriteLogs;

// Root folder of the log tree, with a trailing slash. Set once at start-up.
QString LogRoot();
void SetLogRoot(const QString& root);

// Every ":" of a date or time text becomes "." so that it can be a folder or file name.
QString ColonToPoint(const QString& text);

// Date and time texts of the log tree: folder date, folder time, and the stamp of a line.
QString LogDateText(const QDateTime& t);   // dd.MM.yyyy
QString LogTimeText(const QDateTime& t);   // HH:mm:ss (pass through ColonToPoint for names)
QString LogStampText(const QDateTime& t);  // dd.MM.yyyy HH:mm:ss

// The clock loggers read; a test replaces it to cross midnight.
using LogClock = std::function<QDateTime()>;
void SetLogClock(LogClock clock);  // an empty function restores the system clock
QDateTime LogNow();
// The same moment as milliseconds since the epoch: cheap to take for every line of a busy link.
qint64 LogNowMs();
