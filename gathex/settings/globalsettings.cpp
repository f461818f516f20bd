/*
 * Holds the process-wide server settings. LoadGlobalSettings reads the Global section into a fresh
 * value; each key defaults to the struct's initial value and is clamped to its range.
 * ReadGlobalSettings installs that value, copies WriteLogs to the logging switch and seeds the
 * pending cluster values. WriteGlobalSettings writes the logging switch and those pending values
 * back, so it must follow ReadGlobalSettings, or the pending values written are the struct
 * defaults.
 */
#include "gathex/settings/globalsettings.h"

#include <climits>

#include "shared/ini/inifile.h"
#include "shared/log/logsettings.h"

namespace {
TGlobalSettings g_global;
TPendingCluster g_pending;
}  // namespace

TGlobalSettings LoadGlobalSettings(const QString& iniPath) {
  const TIniFile ini(iniPath);
  const QString s = QString::fromLatin1(kGlobalSection);
  TGlobalSettings g;
  g.AutoCreateObjects = ini.ReadBool(s, "AutoCreateObjects", g.AutoCreateObjects);
  g.AutoCreateDelay = ini.ReadInteger(s, "AutoCreateDelay", g.AutoCreateDelay);
  g.WriteLogs = ini.ReadBool(s, "WriteLogs", g.WriteLogs);
  g.WriteArc = ini.ReadBool(s, "WriteArc", g.WriteArc);
  g.CheckRunApp = ini.ReadBool(s, "CheckRunApp", g.CheckRunApp);
  g.SocMode = ini.ReadBool(s, "SocMode", g.SocMode);
  g.DBConnections = qMax(1, ini.ReadInteger(s, "DBConnections", g.DBConnections));
  g.MaxDBConnections = qMax(0, ini.ReadInteger(s, "MaxDBConnections", g.MaxDBConnections));
  g.EventWriters = qBound(0, ini.ReadInteger(s, "EventWriters", g.EventWriters), 64);
  g.SocketsCount = qBound(1, ini.ReadInteger(s, "SocketsCount", g.SocketsCount), 5500);
  g.SocketsTimeOut = qBound(0, ini.ReadInteger(s, "SocketsTimeOut", g.SocketsTimeOut), 600);
  g.AllowSelfDiscovery = ini.ReadBool(s, "AllowSelfDiscovery", g.AllowSelfDiscovery);
  g.ServerMode = ini.ReadInteger(s, "ServerMode", g.ServerMode);
  // Any mode outside 0..2, such as 5 or -1, falls back to stand-alone (0).
  if (g.ServerMode < 0 || g.ServerMode > 2) g.ServerMode = 0;
  // The cluster number is parsed as 64-bit text so that oversized values clamp instead of
  // wrapping. "0", "-5" and non-numbers (toLongLong gives 0) become 1, and "3000000000" becomes
  // INT_MAX.
  const qint64 cluster = ini.ReadString(s, "ClusterNumber", QStringLiteral("1")).trimmed().toLongLong();
  g.ClusterNumber = cluster <= 0 ? 1 : cluster > 2147483646LL ? INT_MAX : static_cast<int>(cluster);
  g.ClusterTcpPort = qBound(0, ini.ReadInteger(s, "ClusterTcpPort", g.ClusterTcpPort), 65535);
  g.ClusterUdpPort = qBound(0, ini.ReadInteger(s, "ClusterUdpPort", g.ClusterUdpPort), 65535);
  g.ClusterBroadcastAddress =
      ini.ReadString(s, "ClusterBroadcastAddress", g.ClusterBroadcastAddress).trimmed();
  return g;
}

TGlobalSettings& Global() { return g_global; }
TPendingCluster& PendingCluster() { return g_pending; }

void ReadGlobalSettings(const QString& iniPath) {
  g_global = LoadGlobalSettings(iniPath);
  // This is the process-wide WriteLogs switch, not the struct field; WriteGlobalSettings saves
  // that switch's current value.
  WriteLogs = g_global.WriteLogs;
  g_pending.ServerMode = g_global.ServerMode;
  g_pending.AllowSelfDiscovery = g_global.AllowSelfDiscovery;
  g_pending.SocketsCount = g_global.SocketsCount;
  g_pending.ClusterNumber = g_global.ClusterNumber;
}

bool WriteGlobalSettings(const QString& iniPath) {
  TIniFile ini(iniPath);
  ini.SetSecret(true);  // Server.ini holds the database password
  const QString s = QString::fromLatin1(kGlobalSection);
  ini.WriteBool(s, "WriteLogs", WriteLogs);
  ini.WriteInteger(s, "ServerMode", g_pending.ServerMode);
  ini.WriteBool(s, "AllowSelfDiscovery", g_pending.AllowSelfDiscovery);
  ini.WriteInteger(s, "SocketsCount", g_pending.SocketsCount);
  ini.WriteInteger(s, "ClusterNumber", g_pending.ClusterNumber);
  return ini.UpdateFile();
}
