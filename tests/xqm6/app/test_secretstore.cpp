#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include "shared/ini/inifile.h"
#include "xqm6/app/secretstore.h"

// Without a keyring the password stays in Config.ini, which is then readable by its owner only.
TEST(SecretStore, WithoutKeyringThePasswordStaysInAnOwnerOnlyFile) {
  qputenv("GX_NO_KEYRING", "1");
  QTemporaryDir dir;
  const QString path = dir.filePath("Config.ini");
  TXqmConfig c;
  c.server = "db.local";
  c.servers = {"old.local"};
  const TResult r = WriteDatabasePassword(path, c, "s3cret");
  ASSERT_TRUE(r.ok()) << r.text().toStdString();
  EXPECT_FALSE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
  const TXqmConfig back = ReadXqmConfig(path);
  EXPECT_EQ(ReadDatabasePassword(back), "s3cret");
  EXPECT_EQ(back.server, "db.local");
  EXPECT_EQ(back.servers, (QStringList{"db.local", "old.local"}));
}
