/*
 * Checks the console-user helpers against a test database: the name proposed for a new user, how a
 * stored password is shown and how one is set, and linking users to objects. The fixture clears
 * web_users down to the row with id 1 before each test, and users() adds rows holding only a
 * username, so each case starts from a known table.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/core/passwordhash.h"
#include "xqm6/users/consoleusers.h"

namespace {

class ConsoleUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    ASSERT_TRUE(m_db.conn().exec("delete from web_users where id <> 1"));
  }
  // Each name goes in through a bound parameter, with no other column set.
  void users(const QStringList& names) {
    for (const QString& n : names) ASSERT_TRUE(m_db.conn().exec("insert into web_users (username) values (:u)", {{"u", n}}));
  }
  TestDatabase m_db{"xqm6users"};
};

}  // namespace

TEST_F(ConsoleUsersTest, ProposedNames) {
  struct Case {
    QStringList present;
    QString proposed;
  };
  // The proposal is the lowest N for which "userN" is not taken, compared without regard to case:
  // USER1 and User2 block 1 and 2, giving user3, while user01, user10 and userx leave 1 free,
  // giving user1.
  const Case kCases[] = {
      {{}, "user1"},
      {{"user1", "user2", "user4"}, "user3"},
      {{"USER1", "User2"}, "user3"},
      {{"user2", "user10", "userx", "user01"}, "user1"},
      {{"user1", "user3", "user2"}, "user4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.present.join(",").toStdString());
    // Rows from the previous case would otherwise still count against the proposal.
    ASSERT_TRUE(m_db.conn().exec("delete from web_users where id <> 1"));
    users(c.present);
    QString name;
    ASSERT_TRUE(Succeeded(ProposeUserName(m_db.conn(), &name)));
    EXPECT_EQ(name, c.proposed);
  }
  // The last case leaves user1, user3 and user2 in the table, so InsertConsoleUser must take user4
  // and create it as a non-admin with an empty password, alerts visible and alarm recovery off.
  int id = 0;
  ASSERT_TRUE(Succeeded(InsertConsoleUser(m_db.conn(), &id)));
  TIterator it = m_db.conn().select("select username, admin, pass, can_see_alert, recover_alarm from web_users where id = :id", {{"id", id}});
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString("username"), "user4");
  EXPECT_EQ(it.getInt("admin"), 0);
  EXPECT_EQ(it.getString("pass"), "");
  EXPECT_EQ(it.getInt("can_see_alert"), 1);
  EXPECT_EQ(it.getInt("recover_alarm"), 0);
}

TEST_F(ConsoleUsersTest, PasswordDisplayAndSetting) {
  struct Case {
    QString stored;
    QString shown;
  };
  // These cases fix which stored values are shown as they are and which are masked as eight
  // asterisks, whatever their length.
  const Case kCases[] = {{"", ""}, {"qorvt", "qorvt"}, {"QorVT", "QorVT"}, {"secret", "********"},
                         {"0123456789abcdef0123456789abcdef", "********"}};
  for (const Case& c : kCases) EXPECT_EQ(PasswordDisplay(c.stored), c.shown) << c.stored.toStdString();

  users({"op"});
  const int id = static_cast<int>(m_db.scalar("select id from web_users where username = 'op'"));
  ASSERT_TRUE(m_db.conn().exec("update web_users set pass = 'old' where id = :id", {{"id", id}}));
  ASSERT_TRUE(Succeeded(SetConsoleUserPassword(m_db.conn(), id, "")));  // empty: unchanged
  TIterator it = m_db.conn().select("select pass from web_users where id = :id", {{"id", id}});
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(0), "old");
  // A quote and a backslash must survive; the stored value is verified through
  // CheckConsolePassword rather than compared with the text.
  ASSERT_TRUE(Succeeded(SetConsoleUserPassword(m_db.conn(), id, "n'ew\\")));
  it = m_db.conn().select("select pass from web_users where id = :id", {{"id", id}});
  ASSERT_TRUE(it.next());
  EXPECT_TRUE(CheckConsolePassword("n'ew\\", it.getString(0)));
}

// Linking the same user and object again adds no second row, while the same object for another
// user does, so 7/3, 7/4 and 8/3 make three rows. Unlinking takes the id of a link row, not a user
// and object pair.
TEST_F(ConsoleUsersTest, LinkingTwiceKeepsOneRow) {
  ASSERT_TRUE(Succeeded(LinkUserObjects(m_db.conn(), 7, {3, 4})));
  ASSERT_TRUE(Succeeded(LinkUserObjects(m_db.conn(), 7, {3})));
  ASSERT_TRUE(Succeeded(LinkUserObjects(m_db.conn(), 8, {3})));
  EXPECT_EQ(m_db.scalar("select count(*) from web_users_on_objs where id_user = 7 and id_obj = 3"), 1);
  EXPECT_EQ(m_db.scalar("select count(*) from web_users_on_objs"), 3);
  const qint64 link = m_db.scalar("select id from web_users_on_objs where id_user = 7 and id_obj = 4");
  ASSERT_TRUE(Succeeded(UnlinkUserObject(m_db.conn(), link)));
  EXPECT_EQ(m_db.scalar("select count(*) from web_users_on_objs where id_user = 7"), 1);
}
