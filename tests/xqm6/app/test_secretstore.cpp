/*
 * Checks the secret store without a keyring: the database password and the per-gateway key
 * passwords are written to files that only their owner can read, and the same config calls read
 * them back. The gateway passwords are also read through the loader the gateway service uses. Each
 * test writes into its own temporary folder.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "bridgell/core/keypasswords.h"
#include "shared/ini/inifile.h"
#include "xqm6/app/secretstore.h"

// Without a keyring the password stays in Config.ini, which is then readable by its owner only.
TEST(SecretStore, WithoutKeyringThePasswordStaysInAnOwnerOnlyFile) {
  // qputenv stays in effect for the rest of the process, so any later test in this binary also
  // runs without a keyring.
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
  // The written server moves to the front of the server list, ahead of the one it replaced.
  EXPECT_EQ(back.servers, (QStringList{"db.local", "old.local"}));
}

// Gateway key passwords: kept owner-only without a keyring, one per gateway, removed when emptied.
TEST(SecretStore, GatewayKeyPasswordsStayInAnOwnerOnlyFileWithoutKeyring) {
  qputenv("GX_NO_KEYRING", "1");
  QTemporaryDir dir;
  const QString path = dir.filePath("DovuzKeys.ini");
  TXqmConfig c;
  struct Case {
    int id;
    QString password;
  };
  // The second password holds characters that have a meaning in an INI file, and the third case
  // empties id 1, so the map ends with id 1 mapped to an empty password.
  const Case kCases[] = {{1, "первый"}, {2, "p;=[x]"}, {1, ""}};
  std::map<int, QString> expected;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.id);
    const TResult r = WriteGatewayKeyPassword(path, c, k.id, k.password);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_FALSE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                             QFileDevice::WriteOther));
    expected[k.id] = k.password;
    for (const auto& [id, pw] : expected) {
      EXPECT_EQ(ReadGatewayKeyPassword(path, c, id), pw);
      // The gateway service reads the same file.
      QString fromService;
      ASSERT_TRUE(LoadGatewayKeyPassword(path, id, &fromService));
      EXPECT_EQ(fromService, pw);
    }
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // After id 1 was emptied, its earlier password no longer appears anywhere in the file.
  EXPECT_FALSE(QString::fromUtf8(f.readAll()).contains("первый"));
}
