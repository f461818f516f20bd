/*
 * Runs the built migrato program once per argument list under Qt's offscreen platform. For each
 * run it checks the exit code and that the expected text appears on the chosen output stream.
 */
#include <gtest/gtest.h>

#include "migrato/app/headless.h"
#include "tests/support/programrun.h"

// migrato: --help and --version end well; bad options end with the usage and code 2.
namespace {

const QString kProgram = QStringLiteral(GX_BINARY_DIR "/migrato/app/migrato");

TEST(MigratoCommandLine, AnswersAndRefuses) {
  const CommandLineCase kCases[] = {
      {{"--help"}, kExitDone, true, "--fb-database"},
      {{"--headless", "--help"}, kExitDone, true, "Exit codes: 0 done"},
      {{"--version"}, kExitDone, true, "migrato 1."},
      {{"--headless", "--no-such"}, kExitUsage, false, "Unknown option"},
      {{"--headless", "--my-port", "x"}, kExitUsage, false, "Bad --my-port"},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the program start without a display, whether or not it runs
  // headless.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramRun r = RunProgram(kProgram, c.args, 30000, env);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    // onStdout picks the stream the text must be in; on failure both streams are printed so the
    // cause shows either way.
    EXPECT_TRUE((c.onStdout ? r.out : r.err).contains(c.text)) << r.out.toStdString() << r.err.toStdString();
  }
}

}  // namespace
