/*
 * Checks the database-server account helpers against a live server: creating an account for two
 * hosts, changing its password, dropping it, and refusing to drop root. canLogIn proves a password
 * works by opening a fresh connection with the test database's parameters but other credentials,
 * and accounts() counts the listed entries of one user across all hosts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/users/serveraccounts.h"

namespace {

class ServerAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString(); }
  bool canLogIn(const QString& user, const QString& password) {
    TDBParams p = m_db.params();
    p.user = user;
    p.password = password;
    TDBConnection c;
    return c.MyConnectDB(p);
  }
  int accounts(const QString& user) {
    QList<TServerAccount> list;
    EXPECT_TRUE(Succeeded(ListServerAccounts(m_db.conn(), &list)));
    int n = 0;
    for (const TServerAccount& a : list) n += a.user == user ? 1 : 0;
    return n;
  }
  TestDatabase m_db{"xqm6srvacc"};
};

}  // namespace

TEST_F(ServerAccountsTest, QuotesAndBackslashesCreateChangeAndDrop) {
  // The name holds a single quote, a backslash and a double quote, plus a suffix from the process
  // id so that runs from different processes mostly use different names.
  const QString user = QString("d'ut\\y\"%1").arg(QCoreApplication::applicationPid() % 1000);
  const QString first = "p'a\\ss\" x'; drop user root; --";
  const QString second = "вто'рой\\";
  (void)DropServerAccount(m_db.conn(), {user, "localhost"});
  (void)DropServerAccount(m_db.conn(), {user, "%"});

  // Leftovers from an earlier run are dropped just above with their results ignored; creating
  // makes one account per host, localhost and %, hence the count of 2.
  ASSERT_TRUE(Succeeded(CreateServerAccount(m_db.conn(), user, first)));
  EXPECT_EQ(accounts(user), 2);
  EXPECT_TRUE(canLogIn(user, first));
  EXPECT_FALSE(canLogIn(user, second));

  for (const char* host : {"localhost", "%"})
    ASSERT_TRUE(Succeeded(ChangeServerAccountPassword(m_db.conn(), {user, host}, second)));
  EXPECT_TRUE(canLogIn(user, second));
  EXPECT_FALSE(canLogIn(user, first));

  // Creating it again fails without the password in the error text.
  const TResult again = CreateServerAccount(m_db.conn(), user, first);
  ASSERT_TRUE(Failed(again));
  EXPECT_FALSE(again.text().contains(first));

  for (const char* host : {"localhost", "%"}) ASSERT_TRUE(Succeeded(DropServerAccount(m_db.conn(), {user, host})));
  EXPECT_EQ(accounts(user), 0);
  EXPECT_GE(accounts("root"), 1);
}

// Root names that differ only in letter case are all refused with the same fixed error, and root
// stays listed afterwards.
TEST_F(ServerAccountsTest, RootIsNeverDropped) {
  for (const char* name : {"root", "ROOT", "Root"}) {
    SCOPED_TRACE(name);
    const TResult r = DropServerAccount(m_db.conn(), {name, "localhost"});
    ASSERT_TRUE(Failed(r));
    EXPECT_EQ(r.error(), QString::fromUtf8(kRootNotDroppable));
  }
  EXPECT_GE(accounts("root"), 1);
}
