#pragma once
#include <QTextStream>

#include "migrato/app/options.h"

// Exit codes of a copy without a window.
enum TMigratoExit { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitStopped = 3, kExitMismatch = 4 };

// Runs the whole copy on this thread's behalf, printing every action and the summary to out.
// SIGINT and SIGTERM stop the copy cleanly.
int RunHeadless(const TMigratoOptions& options, QTextStream& out);
