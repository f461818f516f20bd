/*
 * Checks the users dialog and the per-user object list against a test database shared by the
 * suite. Before each test, SetUp keeps user 1, adds users 5, 6 and 7, and clears all object links.
 * Helpers find a user's grid row by id and read stored values directly. The tests cover how cells
 * show rights and passwords, writes from edited cells, refusing to delete the logged-in user, and
 * linking each object once.
 */
#include <gtest/gtest.h>

#include <QTableWidget>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/app/userobjectsdialog.h"
#include "xqm6/app/usersdialog.h"
#include "xqm6/core/login.h"
#include "xqm6/core/passwordhash.h"

namespace {

// Shared by the whole suite, and created and deleted by the static hooks below.
TestDatabase* db = nullptr;

class UsersDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6usersdlg"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    ASSERT_TRUE(c.exec("delete from web_users where id <> 1"));
    ASSERT_TRUE(c.exec("delete from web_users_on_objs"));
    ASSERT_TRUE(c.exec("insert into web_users (id, username, pass) values (5, 'user1', 'qorvt'), (6, 'user2', ''), (7, 'user4', 'secret')"));
    // insert ignore keeps objects 11 and 12 if they are already there.
    c.exec("insert ignore into obj (id, obj) values (11, 'Склад'), (12, 'Офис')");
  }
  // Returns the grid row of the user with this id, or -1 when the grid does not list it.
  int rowOf(TformUsers& d, int id) {
    for (int r = 0; r < d.grid()->rowCount(); ++r)
      if (d.userIdAt(r) == id) return r;
    return -1;
  }
  QString cell(TformUsers& d, int id, int column) { return d.grid()->item(rowOf(d, id), column)->text(); }
  QString stored(const QString& sql) {
    TIterator it = db->conn().select(sql);
    return it.next() ? it.getString(0) : QString("<none>");
  }
};

}  // namespace

TEST_F(UsersDialogTest, GridShowsRightsAndPasswordsByTheRules) {
  // The second argument is the logged-in user's id; the delete test passes 5 and is refused for
  // that user.
  TformUsers d(&db->conn(), 1);
  EXPECT_EQ(d.windowTitle(), "Редактирование пользователей");
  EXPECT_EQ(d.grid()->horizontalHeaderItem(TformUsers::Status)->text(), "Статус");
  EXPECT_EQ(cell(d, 1, TformUsers::Password), "********");  // root's hash
  EXPECT_EQ(cell(d, 5, TformUsers::Password), "qorvt");
  EXPECT_EQ(cell(d, 6, TformUsers::Password), "");
  EXPECT_EQ(cell(d, 7, TformUsers::Password), "********");
  EXPECT_EQ(cell(d, 1, TformUsers::Status), "Администратор");
  EXPECT_EQ(cell(d, 5, TformUsers::Status), "Оператор");
  EXPECT_EQ(cell(d, 5, TformUsers::Events), "Только критические");
  EXPECT_EQ(cell(d, 5, TformUsers::SeesAlert), "Да");
}

TEST_F(UsersDialogTest, NewRowAndEditsReachTheTable) {
  TformUsers d(&db->conn(), 1);
  QStringList said;
  // message collects what the dialog tells the user, so the test can count its messages.
  d.message = [&](const QString& t) { said << t; };
  ASSERT_TRUE(d.addUser());
  // The new user is found by the name user3, which no row had before.
  const int id = static_cast<int>(db->scalar("select id from web_users where username = 'user3'"));
  ASSERT_GT(id, 0);
  const int r = rowOf(d, id);
  struct Case {
    int column;
    QString text;
    const char* sql;
    QString want;
  };
  // Each case sets one cell and reads the column named in sql. Any Status text other than
  // Администратор stores admin 0, and the name keeps its quote and backslash.
  const Case kCases[] = {
      {TformUsers::Status, "Администратор", "admin", "1"},
      {TformUsers::Status, "что-то другое", "admin", "0"},
      {TformUsers::Events, "Все события", "events", "1"},
      {TformUsers::Ctrl, "Да", "ctrl", "1"},
      {TformUsers::SeesAll, "Да", "can_see_all_obj", "1"},
      {TformUsers::SeesAlert, "Нет", "can_see_alert", "0"},
      {TformUsers::Sound, "Нет", "can_hear_alert", "0"},
      {TformUsers::Recover, "Да", "recover_alarm", "1"},
      {TformUsers::Name, "o'brien\\", "username", "o'brien\\"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    ASSERT_TRUE(d.setCell(rowOf(d, id), c.column, c.text));
    EXPECT_EQ(stored(QString("select %1 from web_users where id = %2").arg(c.sql).arg(id)), c.want);
  }
  // A name made only of spaces is refused and produces the one message counted below.
  EXPECT_FALSE(d.setCell(rowOf(d, id), TformUsers::Name, "  "));
  EXPECT_EQ(said.size(), 1);
  (void)r;

  // A typed password is stored hashed, opens the account; an empty one changes nothing.
  ASSERT_TRUE(d.setCell(rowOf(d, id), TformUsers::Password, "Пароль'1"));
  const QString hash = stored(QString("select pass from web_users where id = %1").arg(id));
  EXPECT_EQ(StoredPasswordForm(hash), TStoredPasswordForm::Salted);
  EXPECT_TRUE(CheckConsolePassword("Пароль'1", hash));
  // The grid shows stars, not the hash.
  EXPECT_EQ(cell(d, id, TformUsers::Password), "********");
  ASSERT_TRUE(d.setCell(rowOf(d, id), TformUsers::Password, ""));
  EXPECT_EQ(stored(QString("select pass from web_users where id = %1").arg(id)), hash);
}

TEST_F(UsersDialogTest, TheLoggedInUserIsNotDeleted) {
  TformUsers d(&db->conn(), 5);
  QStringList said;
  d.message = [&](const QString& t) { said << t; };
  // Confirmation always answers yes, so a refusal can only come from the dialog's own rule.
  d.ask = [](const QString&) { return true; };
  d.grid()->setCurrentCell(rowOf(d, 5), 1);
  EXPECT_FALSE(d.deleteUser());
  EXPECT_EQ(said.size(), 1);
  // User 6 gets a link so that the delete is shown to remove it as well.
  ASSERT_TRUE(db->conn().exec("insert into web_users_on_objs (id_user, id_obj) values (6, 11)"));
  d.grid()->setCurrentCell(rowOf(d, 6), 1);
  EXPECT_TRUE(d.deleteUser());
  EXPECT_EQ(db->scalar("select count(*) from web_users where id = 6"), 0);
  EXPECT_EQ(db->scalar("select count(*) from web_users_on_objs where id_user = 6"), 0);
}

TEST_F(UsersDialogTest, ObjectListLinksOnceAndUnlinks) {
  TformUserObjs d(&db->conn(), 7);
  QStringList said;
  d.message = [&](const QString& t) { said << t; };
  // With nothing selected in either list, both calls fail, each with its own message.
  EXPECT_FALSE(d.link());
  EXPECT_FALSE(d.unlink());
  EXPECT_EQ(said, (QStringList{"Ошибка! Не выбран объект для добавления в список ", "Ошибка! Не выбран объект для удаления "}));
  // Selects the rows of objects 11 and 12 in the full list, clearing any earlier selection first.
  auto selectAll = [&] {
    d.allObjects()->clearSelection();
    for (int r = 0; r < d.allObjects()->rowCount(); ++r)
      if (d.allObjects()->item(r, 0)->text() == "11" || d.allObjects()->item(r, 0)->text() == "12")
        d.allObjects()->selectionModel()->select(d.allObjects()->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  selectAll();
  ASSERT_TRUE(d.link());
  selectAll();
  ASSERT_TRUE(d.link());
  // Linking the same two objects twice still leaves two links.
  EXPECT_EQ(db->scalar("select count(*) from web_users_on_objs where id_user = 7"), 2);
  ASSERT_EQ(d.userObjects()->rowCount(), 2);
  EXPECT_EQ(d.userObjects()->item(0, 1)->text(), "Склад");
  d.userObjects()->selectRow(0);
  ASSERT_TRUE(d.unlink());
  EXPECT_EQ(db->scalar("select count(*) from web_users_on_objs where id_user = 7"), 1);
}
