#include <gtest/gtest.h>

#include "shared/cli/commandline.h"
#include "tests/support/programrun.h"

// tabulon: --help and --version end well; unknown options and too many arguments end with the
// usage and code 2, before any window opens.
namespace {

const QString kProgram = QStringLiteral(GX_BINARY_DIR "/tabulon/app/tabulon");

TEST(TabulonCommandLine, AnswersAndRefuses) {
  const CommandLineCase kCases[] = {
      {{"--help"}, kExitOk, true, "TABULON_DB_PASSWORD"},
      {{"--version"}, kExitOk, true, "tabulon 1."},
      {{"--no-such"}, kExitUsage, false, "unknown argument \"--no-such\""},
      {{"Vistrel", "root", "", "127.0.0.1", "3306", "socmode", "extra"}, kExitUsage, false, "too many arguments"},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const CommandLineCase& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ProgramRun r = RunProgram(kProgram, c.args, 30000, env);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    EXPECT_TRUE((c.onStdout ? r.out : r.err).contains(c.text)) << r.out.toStdString() << r.err.toStdString();
  }
}

}  // namespace
