#pragma once
#include <QString>

#include "xqm6/core/xqmconfig.h"

// The database password between runs: the desktop keyring when one answers; otherwise (or when
// the keyring has none) the Pass key of Config.ini, which is then written owner-only.
QString ReadDatabasePassword(const TXqmConfig& c);
// Writes section Login and the histories; the password goes to the keyring when possible (and
// the Pass key is then removed from the file), otherwise into the file.
TResult WriteDatabasePassword(const QString& configPath, TXqmConfig c, const QString& password);
