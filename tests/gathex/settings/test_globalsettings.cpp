/*
 * Checks LoadGlobalSettings: its defaults and the range each integer key is clamped to. It also
 * checks writing back. ReadGlobalSettings fills the process-wide Global(), and PendingCluster()
 * holds cluster values meant for the next start. WriteGlobalSettings stores those values together
 * with the current WriteLogs switch and leaves other keys and sections as they were.
 */
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

#include "gathex/settings/globalsettings.h"
#include "shared/ini/inifile.h"
#include "shared/log/logsettings.h"

namespace {

// Removing the file first means each call sees a single Global key and defaults for the rest.
TGlobalSettings loadWith(const QString& dir, const QString& key, const QString& value) {
  const QString path = dir + "/Server.ini";
  QFile::remove(path);
  TIniFile ini(path);
  ini.WriteString("Global", key, value);
  ini.UpdateFile();
  return LoadGlobalSettings(path);
}

}  // namespace

TEST(GlobalSettings, MissingFileGivesTheDefaults) {
  const TGlobalSettings g = LoadGlobalSettings("/nonexistent/Server.ini");
  EXPECT_FALSE(g.AutoCreateObjects);
  EXPECT_TRUE(g.WriteLogs);
  EXPECT_TRUE(g.WriteArc);
  EXPECT_TRUE(g.CheckRunApp);
  EXPECT_FALSE(g.SocMode);
  EXPECT_EQ(g.DBConnections, 10);
  EXPECT_EQ(g.SocketsCount, 5500);
  EXPECT_EQ(g.SocketsTimeOut, 30);
  EXPECT_EQ(g.ServerMode, 0);
  EXPECT_EQ(g.ClusterNumber, 1);
  EXPECT_EQ(g.ClusterTcpPort, 3150);
  EXPECT_EQ(g.ClusterUdpPort, 3258);
  EXPECT_EQ(g.ClusterBroadcastAddress, "255.255.255.255");
}

TEST(GlobalSettings, ValuesAreClamped) {
  QTemporaryDir dir;
  // field points to the int member to compare, so one table covers every key.
  struct Case { const char* key; const char* value; int TGlobalSettings::*field; int expected; };
  // Out-of-range values are handled per key. DBConnections and ClusterNumber below 1 become 1.
  // SocketsCount and SocketsTimeOut are clamped to their bounds. ServerMode outside its range
  // falls back to 0. ClusterNumber beyond the int range saturates to INT_MAX, and text gives its
  // default.
  const Case kCases[] = {
      {"DBConnections", "0", &TGlobalSettings::DBConnections, 1},
      {"DBConnections", "-7", &TGlobalSettings::DBConnections, 1},
      {"DBConnections", "25", &TGlobalSettings::DBConnections, 25},
      {"SocketsCount", "0", &TGlobalSettings::SocketsCount, 1},
      {"SocketsCount", "9999", &TGlobalSettings::SocketsCount, 5500},
      {"SocketsCount", "100", &TGlobalSettings::SocketsCount, 100},
      {"SocketsTimeOut", "-1", &TGlobalSettings::SocketsTimeOut, 0},
      {"SocketsTimeOut", "601", &TGlobalSettings::SocketsTimeOut, 600},
      {"SocketsTimeOut", "0", &TGlobalSettings::SocketsTimeOut, 0},
      {"ServerMode", "5", &TGlobalSettings::ServerMode, 0},
      {"ServerMode", "-1", &TGlobalSettings::ServerMode, 0},
      {"ServerMode", "2", &TGlobalSettings::ServerMode, 2},
      {"ClusterNumber", "-3", &TGlobalSettings::ClusterNumber, 1},
      {"ClusterNumber", "0", &TGlobalSettings::ClusterNumber, 1},
      {"ClusterNumber", "2147483646", &TGlobalSettings::ClusterNumber, 2147483646},
      {"ClusterNumber", "2147483647", &TGlobalSettings::ClusterNumber, INT_MAX},
      {"ClusterNumber", "99999999999", &TGlobalSettings::ClusterNumber, INT_MAX},
      {"ClusterNumber", "abc", &TGlobalSettings::ClusterNumber, 1},
      {"AutoCreateDelay", "15", &TGlobalSettings::AutoCreateDelay, 15},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    EXPECT_EQ(loadWith(dir.path(), c.key, c.value).*c.field, c.expected);
  }
}

TEST(GlobalSettings, WriteBackStoresCurrentLogSwitchAndPendingClusterValuesOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Server.ini");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Global]\nSocketsCount=9999\nWriteArc=0\nClusterNumber=-3\n; keep me\n[form_Setup]\netMDB.Text=X\n");
  }
  // The file holds SocketsCount=9999, so Global() gets the clamped 5500, and that clamped value is
  // what is written back.
  ReadGlobalSettings(path);
  EXPECT_EQ(Global().SocketsCount, 5500);
  PendingCluster().ServerMode = 2;
  PendingCluster().ClusterNumber = 7;
  WriteLogs = false;  // the panel switched logging off while running
  ASSERT_TRUE(WriteGlobalSettings(path));
  // Restores the process-wide switch so later tests see its default.
  WriteLogs = true;

  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Global", "WriteLogs", ""), "0");
  EXPECT_EQ(ini.ReadString("Global", "ServerMode", ""), "2");
  EXPECT_EQ(ini.ReadString("Global", "ClusterNumber", ""), "7");
  EXPECT_EQ(ini.ReadString("Global", "SocketsCount", ""), "5500");
  // Written even though the file had no such key.
  EXPECT_EQ(ini.ReadString("Global", "AllowSelfDiscovery", ""), "0");
  EXPECT_EQ(ini.ReadString("Global", "WriteArc", ""), "0");  // only read, left as it was
  EXPECT_EQ(ini.ReadString("form_Setup", "etMDB.Text", ""), "X");
  // Effective only at the next start.
  EXPECT_EQ(Global().ClusterNumber, 1);
}
