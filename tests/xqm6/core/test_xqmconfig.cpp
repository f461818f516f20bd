/*
 * Checks ReadXqmConfig on Config.ini files, and the login writers WriteLoginUser and
 * WriteLoginConnection.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include "shared/ini/inifile.h"
#include "tests/support/resultcheck.h"
#include "xqm6/core/xqmconfig.h"

TEST(Config, SocModeSevenReadsAsZero) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Config.ini");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Global]\r\nSocMode=7\r\nServerTimeOut=0\r\n");
  f.close();
  const TXqmConfig c = ReadXqmConfig(path);
  // A SocMode of 7 is outside the known modes and reads as 0, the same rule IfSocMode applies.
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
  // The chosen name goes first as r_1 and is removed from its old place. The ten entries become
  // user5, user1 to user4 and user6 to user10. Reading back keeps the first eight, so the last
  // name read is user8.
  ASSERT_TRUE(Succeeded(WriteLoginUser(path, "user5", list)));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_1", ""), "user5");
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_2", ""), "user1");
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_10", ""), "user10");  // no upper bound on writing
  const TXqmConfig c = ReadXqmConfig(path);
  EXPECT_EQ(c.xqmUserName, "user5");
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
  // The current server db2 is put in front of the saved list. The file holding the password must
  // not be readable by group or others.
  ASSERT_TRUE(Succeeded(WriteLoginConnection(path, c)));
  const auto perms = QFile::permissions(path);
  EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
  const TXqmConfig back = ReadXqmConfig(path);
  EXPECT_EQ(back.pass, "secret");
  EXPECT_EQ(back.servers, (QStringList{"db2", "db1", "localhost"}));
}
