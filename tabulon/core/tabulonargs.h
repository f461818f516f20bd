#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "shared/db/dbparams.h"

// Where the console puts the password so that it is not on the command line, which every local
// user can read (/proc/<pid>/environ is readable by the owner only).
inline constexpr char kTabulonPasswordVariable[] = "TABULON_DB_PASSWORD";

// The command line of the report tool: with three or more arguments, 1 the database, 2 the user,
// 3 the password; with five or six, also 4 the server and 5 the port; "socmode" anywhere.
struct TTabulonArgs {
  bool haveDatabase = false;  // three or more connection values
  bool mysql = false;         // a port was given (else the Firebird path)
  TDBParams params;
  bool socMode = false;
};

// An empty password argument takes the password from kTabulonPasswordVariable.
TTabulonArgs ParseTabulonArgs(const QStringList& arguments,
                              const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
