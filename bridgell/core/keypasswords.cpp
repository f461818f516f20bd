/*
 * Reads one gateway's key password from an INI file, after checking that the file exists, can be
 * read and grants no read or write permission to group or others.
 */
#include "bridgell/core/keypasswords.h"

#include <QFileInfo>

#include "shared/ini/inifile.h"

TResult LoadGatewayKeyPassword(const QString& file, int gatewayId, QString* password) {
  password->clear();
  // A blank or whitespace-only file name means no file: success with an empty password.
  if (file.trimmed().isEmpty()) return {};
  const QFileInfo info(file);
  if (!info.exists() || !info.isReadable())
    return TResult::Fail(file, QStringLiteral("cannot read the key password file"));
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther;
  // Any group or other read or write bit refuses the file. For example, 0640 is refused, while
  // 0600 and 0400 pass.
  if (info.permissions() & others)
    return TResult::Fail(file, QStringLiteral("the key password file must be readable by its owner only (mode 0600)"));
  TIniFile ini(file);
  if (!ini.Loaded()) return TResult::Fail(file, QStringLiteral("cannot read the key password file"));
  *password = ini.ReadString(QStringLiteral("DovuzKeys"), QStringLiteral("gw%1").arg(gatewayId), QString());
  return {};
}
