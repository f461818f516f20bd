/*
 * Exercises the duty-account dialog's rules for enabling Ok, and the accounts window over a test
 * database. The window's message, ask and runDialog hooks are replaced by lambdas that record
 * text, always confirm, and fill the dialog from the test's name and password. Accounts are
 * created, re-passworded and dropped for both the "%" and "localhost" hosts. Each step is checked
 * through the window's list and, where it matters, through a real login with the new password.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/app/dutyaccountswindow.h"
#include "xqm6/users/serveraccounts.h"

namespace {

// Linear scan of the first two columns; -1 means no row for that user and host, which later checks
// use to prove a drop.
int rowOf(Tform_interbase& w, const QString& user, const QString& host) {
  for (int r = 0; r < w.list()->rowCount(); ++r)
    if (w.list()->item(r, 0)->text() == user && w.list()->item(r, 1)->text() == host) return r;
  return -1;
}

// Opens a separate connection with the test database's parameters but the given credentials, so
// success proves the server accepts that password.
bool canLogIn(const TestDatabase& db, const QString& user, const QString& password) {
  TDBParams p = db.params();
  p.user = user;
  p.password = password;
  TDBConnection c;
  return c.MyConnectDB(p);
}

}  // namespace

TEST(DutyAccounts, TheDialogEnablesOkOnlyForMatchingPasswordsAndAName) {
  TfrmUserInformation d{QString()};
  EXPECT_EQ(d.windowTitle(), "Информация о дежурном");
  EXPECT_FALSE(d.btnOk->isEnabled());
  d.edtUser->setText("duty");
  EXPECT_TRUE(d.btnOk->isEnabled());  // both passwords empty and equal
  d.edtPassword->setText("a");
  EXPECT_FALSE(d.btnOk->isEnabled());
  d.edtRepeat->setText("a");
  EXPECT_TRUE(d.btnOk->isEnabled());
  d.edtPassword->setText(QString(40, 'x'));
  // Forty characters typed leave 31, the password field's length cap.
  EXPECT_EQ(d.edtPassword->text().size(), 31);
  TfrmUserInformation named("duty");
  EXPECT_TRUE(named.edtUser->isReadOnly());
}

TEST(DutyAccounts, AddChangeAndDropThroughTheWindow) {
  TestDatabase db("xqm6duty");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  // The name carries a backslash, a single quote and a double quote to test quoting in the account
  // statements, plus the process id modulo 1000; accounts left by an earlier run are dropped
  // first, with failures ignored.
  const QString user = QString("d\\'w%1\"").arg(QCoreApplication::applicationPid() % 1000);
  (void)DropServerAccount(db.conn(), {user, "localhost"});
  (void)DropServerAccount(db.conn(), {user, "%"});
  Tform_interbase w(&db.conn());
  QStringList said, asked;
  QString name, password = "p'\\ss";
  w.message = [&](const QString& t) { said << t; };
  w.ask = [&](const QString& q) {
    asked << q;
    return true;
  };
  w.runDialog = [&](TfrmUserInformation& d) {
    // Changing an existing account opens the dialog with a read-only name, so only a new account
    // gets the name typed in.
    if (!d.edtUser->isReadOnly()) d.edtUser->setText(name);
    d.edtPassword->setText(password);
    d.edtRepeat->setText(password);
    return true;
  };
  ASSERT_TRUE(w.reload());
  name = user;
  ASSERT_TRUE(w.addAccount()) << said.join("\n").toStdString();
  ASSERT_GE(rowOf(w, user, "%"), 0);
  ASSERT_GE(rowOf(w, user, "localhost"), 0);
  EXPECT_TRUE(canLogIn(db, user, password));

  password = "новый\"'";
  w.list()->setCurrentCell(rowOf(w, user, "%"), 0);
  ASSERT_TRUE(w.changeAccount());
  w.list()->setCurrentCell(rowOf(w, user, "localhost"), 0);
  ASSERT_TRUE(w.changeAccount());
  EXPECT_TRUE(canLogIn(db, user, password));

  // A second account of that name fails with the window's words.
  ASSERT_FALSE(w.addAccount());
  // Only the failing add produced a message, and it must not echo the password.
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith("Ошибка изменения дежурного,\n\rизменять список дежурных может только root\n\r\n\r"));
  EXPECT_FALSE(said[0].contains(password));

  for (const char* host : {"%", "localhost"}) {
    w.list()->setCurrentCell(rowOf(w, user, host), 0);
    ASSERT_TRUE(w.deleteAccount());
  }
  EXPECT_EQ(rowOf(w, user, "%"), -1);
  // One confirmation per delete, two in all.
  EXPECT_EQ(asked.size(), 2);

  // root: refused without a question.
  const int root = rowOf(w, "root", "localhost") >= 0 ? rowOf(w, "root", "localhost") : rowOf(w, "root", "%");
  ASSERT_GE(root, 0);
  w.list()->setCurrentCell(root, 0);
  said.clear();
  EXPECT_FALSE(w.deleteAccount());
  EXPECT_EQ(said, QStringList{QString::fromUtf8(kRootNotDroppable)});
  // Still two: root is refused before any question is asked.
  EXPECT_EQ(asked.size(), 2);
}
