/*
 * Runs the built xqm6 binary once per case with XQM6_HOME pointed at a temporary directory, then
 * checks its exit code and the text it prints to stdout or stderr.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shared/cli/commandline.h"
#include "tests/support/programrun.h"

// xqm6: --help, --version and the exit codes of bad arguments and of a Config.ini it cannot read.
namespace {

const QString kProgram = QStringLiteral(GX_BINARY_DIR "/xqm6/app/xqm6");

TEST(XqmCommandLine, AnswersAndRefuses) {
  QTemporaryDir home;
  {
    QFile f(home.filePath("Config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Login]\nserver=127.0.0.1\nPort 3307\n");
  }
  const CommandLineCase kCases[] = {
      {{"--help"}, kExitOk, true, "-iV"},
      {{"--version"}, kExitOk, true, "xqm6 6."},
      {{"--no-such"}, kExitUsage, false, "unknown argument \"--no-such\""},
      {{"-platform"}, kExitUsage, false, "-platform needs a value"},
      {{}, kExitSettings, false, home.filePath("Config.ini") + ":3:"},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XQM6_HOME", home.path());
  // The offscreen platform lets the GUI binary start without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramRun r = RunProgram(kProgram, c.args, 30000, env);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE((c.onStdout ? r.out : r.err).contains(c.text)) << r.out.toStdString() << r.err.toStdString();
  }
}

}  // namespace
