/*
 * Runs the built bridgell binary with each case's arguments, then checks the exit code and that
 * the expected text appears on stdout or stderr, as the case says. A settings file whose third
 * line opens a section without closing it is written first, so that case can expect its path
 * followed by ":3:".
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shared/cli/commandline.h"
#include "tests/support/programrun.h"

// bridgell: --help, --version and the exit codes of bad arguments and settings.
namespace {

const QString kProgram = QStringLiteral(GX_BINARY_DIR "/bridgell/bridgell");

TEST(BridgellCommandLine, AnswersAndRefuses) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("Bridgell.ini");
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[main]\nlog_dir=/tmp\n[db\nhost=127.0.0.1\n");
  }
  const CommandLineCase kCases[] = {
      {{"--help"}, kExitOk, true, "--config FILE"},
      {{"--help"}, kExitOk, true, "3   another bridgell"},
      {{"--version"}, kExitOk, true, "bridgell 1.2"},
      {{"--no-such"}, kExitUsage, false, "unknown argument \"--no-such\""},
      {{"--config"}, kExitUsage, false, "--config needs a value"},
      {{"--config", bad}, kExitSettings, false, bad + ":3:"},
      {{"--config=" + dir.path()}, kExitSettings, false, dir.path() + ": is a folder"},
  };
  for (const CommandLineCase& c : kCases) {
    // All cases run in one test, so this names the failing case in the output.
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramRun r = RunProgram(kProgram, c.args);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE((c.onStdout ? r.out : r.err).contains(c.text)) << r.out.toStdString() << r.err.toStdString();
  }
}

}  // namespace
