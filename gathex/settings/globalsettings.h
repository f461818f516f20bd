#pragma once
#include <QString>

// The Global section of Server.ini, read once at start-up.
struct TGlobalSettings {
  bool AutoCreateObjects = false;
  int AutoCreateDelay = 0;
  bool WriteLogs = true;
  bool WriteArc = true;
  bool CheckRunApp = true;
  bool SocMode = false;
  int DBConnections = 10;      // below 1 -> 1
  // The most database connections the terminal servers open; past it they share. Keep it below
  // the server's max_connections (151 by default). 0 -> no ceiling.
  int MaxDBConnections = 100;
  // Writer threads of the shared event writer, one database connection each; 0: one per core
  // (at least 2, at most 16). At most 64.
  int EventWriters = 0;
  int SocketsCount = 5500;     // 1..5500
  int SocketsTimeOut = 30;     // 0..600 seconds, 0 = keep-alive off
  bool AllowSelfDiscovery = false;
  int ServerMode = 0;          // 0 stand-alone, 1 main, 2 additional; other values -> 0
  int ClusterNumber = 1;       // <= 0 -> 1, above 2147483646 -> 2147483647
  // Where the cluster status goes (not in the Global table of the installed base: defaults
  // are the ports 3150/3258 and the limited broadcast address).
  int ClusterTcpPort = 3150;
  int ClusterUdpPort = 3258;
  QString ClusterBroadcastAddress = QStringLiteral("255.255.255.255");
};

// The cluster values the cluster dialog edits: written back at shutdown, effective next start.
struct TPendingCluster {
  int ServerMode = 0;
  bool AllowSelfDiscovery = false;
  int SocketsCount = 5500;
  int ClusterNumber = 1;
};

inline constexpr const char* kGlobalSection = "Global";

// The values of one INI file, clamped as stated above (missing file or keys: defaults).
TGlobalSettings LoadGlobalSettings(const QString& iniPath);

// The process-wide settings; ReadGlobalSettings fills them (also WriteLogs and the pending
// cluster values). Written only by start-up, then read by every thread.
TGlobalSettings& Global();
TPendingCluster& PendingCluster();
void ReadGlobalSettings(const QString& iniPath);
// Writes WriteLogs (current value) and the pending cluster values into the Global section.
bool WriteGlobalSettings(const QString& iniPath);
