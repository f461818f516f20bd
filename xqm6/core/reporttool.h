#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "shared/db/dbparams.h"

// The report tool takes the database name, user, password, server and port, in this order, and
// the word "socmode" in mode 1. The password argument is left empty and the password goes in the
// environment (TABULON_DB_PASSWORD), which other local users cannot read, unlike a command line.
QStringList ReportToolArguments(const TDBParams& p, int socMode);
QProcessEnvironment ReportToolEnvironment(const TDBParams& p,
                                          QProcessEnvironment base = QProcessEnvironment::systemEnvironment());
// The report tool's program below the console's folder, else "tabulon" on the PATH; empty when
// neither is there.
QString ReportToolProgram(const QString& appDir);
// Starts it without waiting; a failure is silent (false).
bool LaunchReportTool(const QString& appDir, const TDBParams& p, int socMode);
