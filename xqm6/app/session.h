#pragma once
#include <QString>
#include <memory>

#include "shared/db/dbconnection.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "xqm6/core/queryassembly.h"
#include "xqm6/core/servertime.h"
#include "xqm6/core/xqmconfig.h"
#include "xqm6/core/xqmuser.h"

// What the console keeps for the run: where it lives, its settings, the main connection, the
// logged-in user and the server clock.
struct TXqmSession {
  QString appDir;
  TXqmConfig config;
  TDBParams db;  // the five connection values as used at login
  TDBConnection conn;
  TXqmUser user;
  TMyServer server;
  bool developerMode = false;
  bool ignoreFirmwareVersion = false;  // "-iV"
  TACIDToDovuzTable dovuzCodes;        // message code -> Dovuz-Reviveda type, reloaded every 10 s

  QString path(const QString& relative) const { return appDir + QLatin1Char('/') + relative; }
  QString configPath() const { return path(QStringLiteral("Config.ini")); }
  QString optionsDir() const { return path(QStringLiteral("options")); }
  TQueryUser queryUser() const;
};

TXqmSession& Session();
