#include <gtest/gtest.h>

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"

namespace {

class DbConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("conn")); }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }
  static TestDatabase* db;
};
TestDatabase* DbConnectionTest::db = nullptr;

TEST_F(DbConnectionTest, CyrillicTextRoundTripsThroughCp1251Table) {
  TDBConnection& c = db->conn();
  const QString text = QStringLiteral("Пожарная тревога, зона №5 «ёЁ»");
  ASSERT_TRUE(c.exec(QStringLiteral("insert into sgn(id_mes,id_obj,prim) values(1101,1,:p)"),
                     {{QStringLiteral("p"), text}})) << c.lastError().toStdString();
  const qint64 id = c.lastInsertId();
  TIterator it = c.select(QStringLiteral("select prim, hex(prim) h from sgn where id=:id"), {{QStringLiteral("id"), id}});
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(QStringLiteral("prim")), text);
  // Stored as single bytes: "П" is 0xCF in cp1251.
  EXPECT_TRUE(it.getString(QStringLiteral("h")).startsWith(QStringLiteral("CF")));
}

}  // namespace
