#pragma once
#include <QString>
#include <QStringList>

#include "shared/db/dbparams.h"

// The report tool takes the database name, user, password, server and port, in this order, and
// the word "socmode" in mode 1. (The password is visible to other local users on the command
// line; the report tool knows no other way to receive it.)
QStringList ReportToolArguments(const TDBParams& p, int socMode);
// The report tool's program below the console's folder; empty when none is there.
QString ReportToolProgram(const QString& appDir);
// Starts it without waiting; a failure is silent (false).
bool LaunchReportTool(const QString& appDir, const TDBParams& p, int socMode);
