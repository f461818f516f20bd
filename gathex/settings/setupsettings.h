#pragma once
#include <QString>

#include "shared/db/dbparams.h"

struct TPanelSpec;
class TPanelValues;

// The server settings panel (form_Setup) as plain values.
struct TSetupSettings {
  QString server = QStringLiteral("localhost");
  int port = 3306;                              // a text that is not a number keeps 3306
  QString database = QStringLiteral("Vistrel");
  QString user = QStringLiteral("root");
  QString password = QStringLiteral("quillnest");
  QString logDir = QStringLiteral("c:\\xqm6\\log");
  bool debug = true;                            // xDebug
  bool refuseShutdown = true;
  bool autoTest = false;
  int autoPeriod = 1440;                        // minutes; not a number -> 1440
  bool repeatGprsAlarm = false;                 // cbGPRS
  bool enableArmControl = true;
  int socketsTimeout = 330;                     // teTimeout (Global/SocketsTimeOut)

  TDBParams dbParams() const;
};

inline constexpr const char* kSetupSection = "form_Setup";
const TPanelSpec& SetupPanelSpec();
TSetupSettings SetupSettingsFrom(const TPanelValues& values);
// Headless: the panel straight from the INI file.
TSetupSettings ReadSetupSettings(const QString& iniPath);
// The log root: logDir when that folder exists, else exeDir + "log"; always with a trailing '/'.
QString ResolveLogRoot(const QString& logDir, const QString& exeDir);
