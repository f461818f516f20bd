#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a program to its end: exit code (-1 when it did not end in time or crashed) and
// what it wrote to its standard output and error streams.
struct ProgramRun {
  int code = -1;
  QString out;
  QString err;
};
ProgramRun RunProgram(const QString& program, const QStringList& args, int timeoutMs = 30000,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// A row of a command-line table: arguments, the exit code, a text the named stream must hold.
struct CommandLineCase {
  QStringList args;
  int code;
  bool onStdout;   // the text is looked for on the standard output (else the error stream)
  QString text;
};
