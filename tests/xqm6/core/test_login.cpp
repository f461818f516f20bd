/*
 * Tests MyXqmLogin against a database of its own that starts without the login table. The first
 * login creates the table from the users script and reports it; later logins match the name in any
 * case, check the password against each stored form and upgrade old forms. The tests separate
 * database credential errors, an unreachable server and a missing script, and also cover the
 * script runner.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include "shared/db/dbconnection.h"
#include "tests/support/testdb.h"
#include "xqm6/core/login.h"
#include "xqm6/core/passwordhash.h"
#include "xqm6/core/scriptrunner.h"

namespace {

// Creates the login tables; used both by createUsers and by every login call.
const QString kUsersScript = QStringLiteral(GX_INSTALL_DIR "/UpdateScript/users.sql");

// A database of its own without the login table, as a fresh installation has it.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString(); }

  TLoginOutcome login(const QString& user, const QString& password) {
    // Logs in on m_conn, a connection MyXqmLogin opens from the parameters; fixture setup uses
    // m_db.conn() instead.
    return MyXqmLogin(m_conn, m_db.params(), user, password, kUsersScript);
  }
  void createUsers() {
    const TScriptResult r = RunSqlScriptFile(m_db.conn(), kUsersScript);
    ASSERT_TRUE(r.loaded) << r.loadError.toStdString();
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.first().error.toStdString();
  }
  void addUser(const QString& name, const QString& pass, int admin = 0, int events = 0, int seesAll = 0) {
    ASSERT_TRUE(m_db.conn().exec(
        "insert into web_users (username, pass, admin, events, ctrl, can_see_all_obj) "
        "values (:u, :p, :a, :e, 0, :s)",
        {{"u", name}, {"p", pass}, {"a", admin}, {"e", events}, {"s", seesAll}}))
        << m_db.conn().lastError().toStdString();
  }

  TestDatabase m_db{"xqm6login", false};
  TDBConnection m_conn;
};

}  // namespace

// The first login only creates the table and returns a message quoting the default name and
// password as 'name\password'. The second login with the same pair succeeds as an admin with an
// empty object filter.
TEST_F(LoginTest, MissingTableIsCreatedByTheFirstOkAndTheSecondLogsIn) {
  const TLoginOutcome first = login("root", "quillnest");
  EXPECT_EQ(first.result, TLoginResult::TableCreated);
  EXPECT_EQ(first.message, QString::fromUtf8(kMsgTableCreated));
  EXPECT_TRUE(first.message.contains("'root\\quillnest'"));

  const TLoginOutcome second = login("root", "quillnest");
  ASSERT_EQ(second.result, TLoginResult::Ok) << second.message.toStdString();
  EXPECT_TRUE(second.user.admin);
  EXPECT_TRUE(second.user.objectFilter().isEmpty());
}

// Names match in any letter case, Cyrillic included, while passwords must match exactly. A stored
// upper-case digest opens with its source text but not with the digest itself. Names with quotes
// and backslashes log in, and names built to widen or break the statement are refused as BadUser
// with the fixed message.
TEST_F(LoginTest, NamesAndPasswords) {
  createUsers();
  addUser("Оператор", "plain-pass");
  // Stored as an upper-case digest of "Secret1".
  ASSERT_TRUE(m_db.conn().exec("insert into web_users (username, pass) values ('digest', upper(md5(sha1('Secret1'))))"));
  addUser("o'brien\\\"x", "q'\\");

  struct Case {
    const char* what;
    QString user;
    QString password;
    TLoginResult result;
  };
  const Case kCases[] = {
      {"plain password", "Оператор", "plain-pass", TLoginResult::Ok},
      {"name in another case", "оПЕРАТОР", "plain-pass", TLoginResult::Ok},
      {"wrong password", "Оператор", "plain-Pass", TLoginResult::BadUser},
      {"empty password", "Оператор", "", TLoginResult::BadUser},
      {"unknown user", "nobody", "plain-pass", TLoginResult::BadUser},
      {"upper-case stored digest", "DIGEST", "Secret1", TLoginResult::Ok},
      {"digest of the wrong text", "digest", "secret1", TLoginResult::BadUser},
      {"the digest itself is no password", "digest", "dummy", TLoginResult::BadUser},
      {"quotes and backslashes in the name", "O'Brien\\\"X", "q'\\", TLoginResult::Ok},
      {"a name that tries to widen the statement", "x' or '1'='1", "q'\\", TLoginResult::BadUser},
      {"a backslash that tries to eat the quote", "nobody\\", "plain-pass", TLoginResult::BadUser},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const TLoginOutcome o = login(c.user, c.password);
    EXPECT_EQ(o.result, c.result) << o.message.toStdString();
    if (c.result == TLoginResult::BadUser) EXPECT_EQ(o.message, QString::fromUtf8(kMsgBadUser));
  }
}

// The user's objects come back sorted (inserted 12, 5, returned 5, 12), and the filter restricts
// obj.id through a subquery on that user's id.
TEST_F(LoginTest, RestrictedUserGetsObjectsAndFilter) {
  createUsers();
  addUser("limited", "p");
  const qint64 id = m_db.scalar("select id from web_users where username = 'limited'");
  ASSERT_TRUE(m_db.conn().exec("insert into web_users_on_objs (id_user, id_obj) values (:u, 12), (:u, 5)", {{"u", id}}));
  const TLoginOutcome o = login("limited", "p");
  ASSERT_EQ(o.result, TLoginResult::Ok) << o.message.toStdString();
  EXPECT_EQ(o.user.objects, (QList<int>{5, 12}));
  EXPECT_FALSE(o.user.admin);
  EXPECT_EQ(o.user.objectFilter(),
            QString(" (obj.id in (select id_obj from web_users_on_objs where id_user=%1)) ").arg(id));
}

// A wrong database password gives Credentials. Port 1 gives ConnectFailed with the fixed prefix
// followed by more detail.
TEST_F(LoginTest, DatabaseRefusingCredentialsAndUnreachableServer) {
  TDBParams bad = m_db.params();
  bad.password = "not-the-password";
  TLoginOutcome o = MyXqmLogin(m_conn, bad, "root", "quillnest", kUsersScript);
  EXPECT_EQ(o.result, TLoginResult::Credentials);
  EXPECT_EQ(o.message, QString::fromUtf8(kMsgDbPassword));

  TDBParams closed = m_db.params();
  closed.port = 1;  // nothing listens there
  o = MyXqmLogin(m_conn, closed, "root", "quillnest", kUsersScript);
  EXPECT_EQ(o.result, TLoginResult::ConnectFailed);
  EXPECT_TRUE(o.message.startsWith(QString::fromUtf8(kMsgDbConnect))) << o.message.toStdString();
  EXPECT_GT(o.message.size(), QString::fromUtf8(kMsgDbConnect).size());
}

TEST_F(LoginTest, MissingUsersScriptIsAUserDataError) {
  const TLoginOutcome o = MyXqmLogin(m_conn, m_db.params(), "root", "quillnest", "/nonexistent/users.sql");
  EXPECT_EQ(o.result, TLoginResult::UserDataError);
  EXPECT_TRUE(o.message.startsWith(QString::fromUtf8(kMsgUserData)));
}

// The runner splits the script into four statements, keeps going after the failing insert, and
// records it without the semicolon; t1 then holds 1 and 3, summing to 4.
TEST_F(LoginTest, ScriptRunnerSkipsAndListsFailingStatements) {
  const QString script =
      "create table t1 (id integer);\n"
      "insert into t1 values (1);\n"
      "insert into no_such_table values (2);\n"
      "insert into t1 values (3);\n";
  TScriptResult r = RunSqlScriptText(m_db.conn(), script);
  EXPECT_EQ(r.statements, 4);
  EXPECT_EQ(r.executed, 3);
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0].sql, "insert into no_such_table values (2)");
  EXPECT_TRUE(ScriptErrorLines(r.errors[0]).startsWith("Error="));
  EXPECT_EQ(m_db.scalar("select sum(id) from t1"), 4);

  // A second run lists the create that already happened and the bad insert again.
  r = RunSqlScriptText(m_db.conn(), script);
  EXPECT_EQ(r.errors.size(), 2);
}

// A successful login with a plain or old-digest password rewrites the stored value in salted form,
// while a salted value is left alone. Typing a stored hash as the password is refused both before
// and after the upgrade.
TEST_F(LoginTest, EachStoredFormLogsInAndOlderFormsAreUpgraded) {
  createUsers();
  addUser("plain", "Plain'1");
  ASSERT_TRUE(m_db.conn().exec("insert into web_users (username, pass) values ('old', md5(sha1('Old-2')))"));
  addUser("new", HashConsolePassword("New\"3"));
  auto stored = [this](const QString& user) {
    TIterator it = m_db.conn().select("select pass from web_users where username = :u", {{"u", user}});
    return it.next() ? it.getString(0) : QString();
  };
  const QString oldHash = stored("old");
  const QString newHash = stored("new");
  struct Case {
    const char* what;
    QString user;
    QString password;
    TLoginResult result;
  };
  const Case kCases[] = {
      {"the old hash typed as the password", "old", oldHash, TLoginResult::BadUser},
      {"the new hash typed as the password", "new", newHash, TLoginResult::BadUser},
      {"plain text", "plain", "Plain'1", TLoginResult::Ok},
      {"old hash", "old", "Old-2", TLoginResult::Ok},
      {"new hash", "new", "New\"3", TLoginResult::Ok},
      {"plain text again, now upgraded", "plain", "Plain'1", TLoginResult::Ok},
      {"old hash again, now upgraded", "old", "Old-2", TLoginResult::Ok},
      {"the upgraded plain text typed as stored before is refused only when wrong", "plain", "plain'1",
       TLoginResult::BadUser},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(login(c.user, c.password).result, c.result);
  }
  for (const char* u : {"plain", "old", "new"}) {
    SCOPED_TRACE(u);
    EXPECT_EQ(StoredPasswordForm(stored(u)), TStoredPasswordForm::Salted);
  }
  EXPECT_EQ(stored("new"), newHash);  // already salted: left alone
  EXPECT_EQ(login("old", oldHash).result, TLoginResult::BadUser);
}
