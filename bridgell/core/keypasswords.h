#pragma once
#include <QString>

#include "shared/result/result.h"

// Passwords of the gateways' client keys, kept where the console's gateway editor keeps them
// when no keyring answers: section DovuzKeys, key gw<gateway id>, of an owner-only INI file
// (the console's DovuzKeys.ini, or a copy readable by the service's user). Bridgell.ini names
// the file ([main] key_passwords).

// The password of one gateway's key: empty when no file is named or the file has none for the
// gateway. A named file that is missing, unreadable, or readable or writable by others than its
// owner is refused (a secret in it may have been seen or changed).
TResult LoadGatewayKeyPassword(const QString& file, int gatewayId, QString* password);
