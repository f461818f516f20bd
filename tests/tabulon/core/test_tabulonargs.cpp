/*
 * Checks how ParseTabulonArgs turns the command line and environment into connection settings. The
 * first argument is the program name. Three values (path, user, password) give a non-MySQL
 * database, and five (database, user, password, host, port) give MySQL. Fewer values leave no
 * database and the defaults Vistrel, localhost and 3306. "socmode" may stand anywhere, sets social
 * mode and is not counted as a value. A port that is not a number falls back to 3306. An empty
 * password is taken from kTabulonPasswordVariable, but a given password is kept.
 */
#include <gtest/gtest.h>

#include "tabulon/core/tabulonargs.h"

namespace {

// One row per command line; envPassword is inserted into the environment only when it is
// non-empty.
struct Case {
  const char* name;
  QStringList args;
  const char* envPassword;
  bool haveDatabase, mysql, socMode;
  const char* database;
  const char* password;
  const char* host;
  int port;
};

TEST(TabulonArgs, CommandLineCases) {
  const Case cases[] = {
      {"nothing", {"tabulon"}, "", false, false, false, "Vistrel", "", "localhost", 3306},
      {"two values are not enough", {"tabulon", "db", "user"}, "", false, false, false, "Vistrel", "", "localhost", 3306},
      {"firebird path", {"tabulon", "/data/base.gdb", "SYSDBA", "pw"}, "", true, false, false, "/data/base.gdb", "pw", "localhost", 3306},
      {"the console's five", {"tabulon", "Vistrel", "root", "pw", "10.0.0.5", "3307"}, "", true, true, false, "Vistrel", "pw", "10.0.0.5", 3307},
      {"socmode anywhere", {"tabulon", "socmode", "Vistrel", "root", "pw", "h", "3307"}, "", true, true, true, "Vistrel", "pw", "h", 3307},
      {"socmode after", {"tabulon", "Vistrel", "root", "pw", "h", "3307", "socmode"}, "", true, true, true, "Vistrel", "pw", "h", 3307},
      {"a port that is no number", {"tabulon", "Vistrel", "root", "pw", "h", "x"}, "", true, true, false, "Vistrel", "pw", "h", 3306},
      {"empty password from the environment", {"tabulon", "Vistrel", "root", "", "h", "3307"}, "secret", true, true, false, "Vistrel", "secret", "h", 3307},
      {"a given password wins", {"tabulon", "Vistrel", "root", "pw", "h", "3307"}, "secret", true, true, false, "Vistrel", "pw", "h", 3307},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A default QProcessEnvironment is empty, so the test process's own variables cannot affect
    // the result.
    QProcessEnvironment env;
    if (*c.envPassword) env.insert(QLatin1String(kTabulonPasswordVariable), QLatin1String(c.envPassword));
    const TTabulonArgs a = ParseTabulonArgs(c.args, env);
    EXPECT_EQ(a.haveDatabase, c.haveDatabase);
    EXPECT_EQ(a.mysql, c.mysql);
    EXPECT_EQ(a.socMode, c.socMode);
    EXPECT_EQ(a.params.database, QLatin1String(c.database));
    // The password is compared only when a database was given, since only then do the cases define
    // it.
    if (c.haveDatabase) EXPECT_EQ(a.params.password, QLatin1String(c.password));
    EXPECT_EQ(a.params.host, QLatin1String(c.host));
    EXPECT_EQ(a.params.port, c.port);
  }
}

}  // namespace
