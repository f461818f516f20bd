/*
 * Runs the built gathex binary as a child process for each set of arguments and checks its exit
 * code and the text it prints. Help and version go to stdout with success; unknown arguments, a
 * missing or unwanted value, and unreadable settings go to stderr with their own exit codes. A
 * settings file with a broken line and a folder given as the settings file show that the error
 * names the file and the line.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shared/cli/commandline.h"
#include "tests/support/programrun.h"

// gathex: --help, --version and the exit codes of bad arguments and settings, before anything
// starts (no database needed).
namespace {

// GX_BINARY_DIR is set at build time, so the test runs the program just built.
const QString kProgram = QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex");

TEST(GathexCommandLine, AnswersAndRefuses) {
  QTemporaryDir dir;
  const QString bad = dir.filePath("bad.ini");
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The fourth line lacks "=", so the expected message for this file holds "bad.ini:4:" and
    // quotes that line.
    f.write("[Global]\nWriteLogs=1\n[form_Setup]\netMDB.Text Vistrel\n");
  }
  // Each case gives the arguments, the expected exit code, whether the text is looked for on
  // stdout or on stderr, and a fragment that text must contain; "--ini=" with nothing after it
  // counts the same as "--ini" with no value.
  const CommandLineCase kCases[] = {
      {{"--help"}, kExitOk, true, "--ini FILE"},
      {{"-h"}, kExitOk, true, "78  settings file"},
      {{"--version"}, kExitOk, true, "gathex 1."},
      {{"--headless", "--no-such"}, kExitUsage, false, "unknown argument \"--no-such\""},
      {{"--headless", "extra"}, kExitUsage, false, "unknown argument \"extra\""},
      {{"--headless", "--ini"}, kExitUsage, false, "--ini needs a value"},
      {{"--headless", "--ini="}, kExitUsage, false, "--ini needs a value"},
      {{"--headless=1"}, kExitUsage, false, "--headless takes no value"},
      {{"--headless", "--ini=" + bad}, kExitSettings, false, bad + ":4:"},
      {{"--headless", "--ini", bad}, kExitSettings, false, "etMDB.Text Vistrel"},
      {{"--headless", "--ini", dir.path()}, kExitSettings, false, dir.path() + ": is a folder"},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The runtime folder points into the temporary folder, so no run writes outside it.
  env.insert("GX_RUNTIME_DIR", dir.path());
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Each run is allowed 30000 ms before RunProgram gives up.
    const ProgramRun r = RunProgram(kProgram, c.args, 30000, env);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE((c.onStdout ? r.out : r.err).contains(c.text)) << r.out.toStdString() << r.err.toStdString();
  }
  // Refused before start-up: no log folder was made beside the bad settings.
  EXPECT_FALSE(QDir(dir.filePath("log")).exists());
}

}  // namespace
