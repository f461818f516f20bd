#pragma once
#include <QString>

#include "xqm6/core/xqmconfig.h"

// The database password between runs: the desktop keyring when one answers; otherwise (or when
// the keyring has none) the Pass key of Config.ini, which is then written owner-only.
QString ReadDatabasePassword(const TXqmConfig& c);
// Writes section Login and the histories; the password goes to the keyring when possible (and
// the Pass key is then removed from the file), otherwise into the file.
TResult WriteDatabasePassword(const QString& configPath, TXqmConfig c, const QString& password);

// A gateway's key password: the keyring when one answers, otherwise section DovuzKeys of the
// given file, which is kept owner-only. An empty password removes it from both.
QString ReadGatewayKeyPassword(const QString& fallbackPath, const TXqmConfig& c, int gatewayId);
TResult WriteGatewayKeyPassword(const QString& fallbackPath, const TXqmConfig& c, int gatewayId, const QString& password);
