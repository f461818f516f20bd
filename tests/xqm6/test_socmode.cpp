/*
 * Covers the mode-dependent wording helper and the INI-backed application configuration. IfSocMode
 * reads the global mode set by SetSocMode, so a test that changes it sets it back to 0.
 * ReadXqmConfig parses a Config.ini file, and WriteLoginUser and WriteLoginConnection write the
 * login history and connection settings into one.
 */
#include <gtest/gtest.h>

#include "tests/xqm6/qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include "shared/ini/inifile.h"
#include "tests/support/resultcheck.h"
#include "xqm6/core/socmode.h"
#include "xqm6/core/xqmconfig.h"

TEST(SocMode, PicksTheWordingOfTheModeAndRejectsTooFewVariants) {
  struct Case {
    int mode;
    QStringList variants;
    bool ok;
    QString text;
  };
  const Case kCases[] = {
      {0, {"объекты", "клиенты", "ТП"}, true, "объекты"},
      {1, {"объекты", "клиенты", "ТП"}, true, "клиенты"},
      {2, {"объекты", "клиенты", "ТП"}, true, "ТП"},
      {7, {"объекты", "клиенты", "ТП"}, true, "объекты"},   // out of range counts as 0
      {-1, {"объекты", "клиенты", "ТП"}, true, "объекты"},
      {1, {"объекты", "клиенты"}, true, "клиенты"},
      {2, {"объекты", "клиенты"}, true, "объекты"},          // no own variant: the first
      {0, {"объекты"}, false, ""},
      {1, {}, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(QStringLiteral("mode %1, %2 variants").arg(c.mode).arg(c.variants.size()).toStdString());
    // The mode is global state that IfSocMode reads, not an argument.
    SetSocMode(c.mode);
    QString out;
    const TResult r = IfSocMode(c.variants, &out);
    EXPECT_EQ(r.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.text);
    } else {
      // Fewer than two variants fail with this exact message, whatever the mode.
      EXPECT_EQ(r.error(), "IfSocMode(): invalid argument count");
    }
  }
  // Restores the default so later tests do not inherit the last case's mode.
  SetSocMode(0);
}

TEST(SocMode, ConfigValueSevenReadsAsZero) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Config.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Only two keys are written, with Windows line endings, so every other field must come out at
  // its default.
  f.write("[Global]\r\nSocMode=7\r\nServerTimeOut=0\r\n");
  f.close();
  const TXqmConfig c = ReadXqmConfig(path);
  EXPECT_EQ(c.socMode, 0);
  EXPECT_EQ(c.serverTimeOut, 0);
  // Everything else keeps its default.
  EXPECT_EQ(c.name, "Vistrel");
  EXPECT_EQ(c.port, "3306");
  EXPECT_TRUE(c.dovuzMode);
  EXPECT_EQ(c.updatePeriod, 30);
}

TEST(Config, HistoryKeepsEveryEntryButOnlyEightAreReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Config.ini");
  QStringList list;
  for (int i = 1; i <= 10; ++i) list << QStringLiteral("user%1").arg(i);
  // The current user goes to r_1 and the list follows in order without its copy of user5, so r_2
  // is user1 and r_10 is user10.
  ASSERT_TRUE(Succeeded(WriteLoginUser(path, "user5", list)));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_1", ""), "user5");
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_2", ""), "user1");
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_10", ""), "user10");  // no upper bound on writing
  const TXqmConfig c = ReadXqmConfig(path);
  EXPECT_EQ(c.xqmUserName, "user5");
  // Reading stops after eight entries, r_1 to r_8, so the last name read back is user8.
  ASSERT_EQ(c.xqmUserNames.size(), 8);
  EXPECT_EQ(c.xqmUserNames.first(), "user5");
  EXPECT_EQ(c.xqmUserNames.last(), "user8");
}

TEST(Config, FileWithThePasswordIsOwnerOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Config.ini");
  TXqmConfig c;
  c.pass = "secret";
  c.servers = {"db1", "localhost"};
  c.server = "db2";
  ASSERT_TRUE(Succeeded(WriteLoginConnection(path, c)));
  const auto perms = QFile::permissions(path);
  // Group and others must not be able to read the file that holds the password.
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
  const TXqmConfig back = ReadXqmConfig(path);
  EXPECT_EQ(back.pass, "secret");
  // The current server db2 is put in front of the saved list.
  EXPECT_EQ(back.servers, (QStringList{"db2", "db1", "localhost"}));
}
