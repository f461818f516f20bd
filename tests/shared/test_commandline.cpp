/*
 * Checks the shared command-line parser against a table of cases. Each case is parsed behind a
 * program name and compared on four things: whether the program should go on, the exit code when
 * it stops, a piece of the printed text, and the values gathered for --ini.
 */
#include <gtest/gtest.h>

#include "shared/cli/commandline.h"

// The command-line reader the programs share.
namespace {

TCliSpec spec() {
  TCliSpec s;
  s.program = "prog";
  s.version = "1.2.3";
  s.summary = "A program.";
  // "-iV" is a single whole flag, and the table expects "-iv" to be unknown. Options therefore
  // match case by case and as whole words, not as bundled letters.
  s.options = {{"--headless", {}, "no windows"}, {"--ini", "FILE", "settings"}, {"-iV", {}, "flag"}};
  s.exitCodes = "  2  bad command line\n";
  return s;
}

TEST(CommandLine, Table) {
  struct Case {
    QStringList args;
    bool proceed;
    int code;
    QString output;  // contained in the output ("" when nothing is printed)
    QStringList ini;  // values of --ini found
  };
  // Arguments are read in order and the first one that stops the program decides the outcome. "-v"
  // before "--bad" prints the version and exits with kExitOk, while "--bad" before "--help" is a
  // usage error.
  const Case kCases[] = {
      {{}, true, kExitOk, "", {}},
      {{"--headless", "-iV"}, true, kExitOk, "", {}},
      {{"--ini", "a.ini"}, true, kExitOk, "", {"a.ini"}},
      {{"--ini=b.ini", "--ini", "c.ini"}, true, kExitOk, "", {"b.ini", "c.ini"}},
      {{"--ini=x=y"}, true, kExitOk, "", {"x=y"}},
      {{"--help"}, false, kExitOk, "usage: prog [options]", {}},
      {{"--headless", "-h"}, false, kExitOk, "2  bad command line", {}},
      {{"--version"}, false, kExitOk, "prog 1.2.3", {}},
      {{"-v", "--bad"}, false, kExitOk, "prog 1.2.3", {}},
      {{"--bad", "--help"}, false, kExitUsage, "unknown argument \"--bad\"", {}},
      {{"-iv"}, false, kExitUsage, "unknown argument \"-iv\"", {}},
      {{"--ini"}, false, kExitUsage, "--ini needs a value (FILE)", {}},
      {{"--ini="}, false, kExitUsage, "--ini needs a value", {}},
      {{"--headless=yes"}, false, kExitUsage, "--headless takes no value", {}},
      {{"file.txt"}, false, kExitUsage, "usage: prog", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TCliResult r = ParseCommandLine(spec(), QStringList{"prog"} + c.args);
    EXPECT_EQ(r.proceed, c.proceed);
    // The exit code only matters when the parser says to stop.
    if (!c.proceed) EXPECT_EQ(r.exitCode, c.code);
    // Every string contains the empty string, so cases with "" put no condition on the output.
    EXPECT_TRUE(r.output.contains(c.output)) << r.output.toStdString();
    EXPECT_EQ(r.values("--ini"), c.ini);
  }
}

}  // namespace
