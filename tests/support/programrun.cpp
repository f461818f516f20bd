/*
 * Runs a program to its end with a time limit and gathers its exit code and both output streams.
 */
#include "tests/support/programrun.h"

#include <QProcess>

ProgramRun RunProgram(const QString& program, const QStringList& args, int timeoutMs,
                      const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProgramRun r;
  // A program that fails to start within 10 s gives code -1 and empty texts.
  if (!p.waitForStarted(10000)) return r;
  // On timeout the program is killed and nothing it wrote is returned.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}
