// Searches and maintenance commands against a real database: what each kind finds for an
// administrator and for a restricted user, texts with LIKE's wildcards, the archive deletion in
// batches that can stop, and deletions that keep the service rows or undo themselves.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/testdb.h"
#include "xqm6/core/xqmuser.h"
#include "xqm6/search/maintenance.h"
#include "xqm6/search/searchquery.h"
#include "xqm6/searchui/maintenanceui.h"
#include "xqm6/searchui/searchpanel.h"

namespace {

class SearchTest : public ::testing::Test {
 protected:
  // Sets the global MySQLMode flag once, before any test of the suite runs.
  static void SetUpTestSuite() { MySQLMode = true; }
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    // Objects 401 and 402 share a street and flat 7 but have houses 12 and 14, and only 401 has a
    // phone. Only 402 is linked to user 42, so the restricted user can find no other object in the
    // kinds that are filtered.
    for (const char* sql : {
             "insert into obj (id, obj, s3, s4, s6, s10, d3) values "
             "(401, 'Скидка 50%', 'ул. Ленина', '12', '7', '+79001234567', '1950-12-10'), "
             "(402, 'Скидка 500', 'ул. Ленина', '14', '7', '', '1960-05-01'), "
             "(403, 'Аптека', 'пр. Мира', '12', '', '', null)",
             "insert into web_users_on_objs (id_user, id_obj) values (42, 402)",
             "insert into ppl (id_obj, ppl) values (401, 'Иванов Пётр'), (403, 'Иванова Анна')",
         })
      ASSERT_TRUE(db.conn().exec(QString::fromUtf8(sql))) << sql << db.conn().lastError().toStdString();
    // The admin flag skips the user filter; id 42 matches the web_users_on_objs row above.
    admin.admin = true;
    restricted.id = 42;
  }
  // Runs the built statement and returns the ids sorted, so the cases need not depend on the
  // database's row order.
  QList<int> found(TSearchKind kind, const QString& text, const TXqmUser& user) {
    TSearchResults r;
    const TResult ok = RunSearch(db.conn(), BuildSearchQuery(kind, text, user), &r);
    EXPECT_TRUE(ok) << ok.text().toStdString();
    QList<int> ids;
    for (const auto& [id, caption] : r) ids << id;
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  TestDatabase db{"search"};
  TXqmUser admin, restricted;
};

TEST_F(SearchTest, KindsFindTheirObjects) {
  struct Case {
    TSearchKind kind;
    const char* text;
    QList<int> forAdmin, forRestricted;
  };
  // "40" matches all of 401 to 403 for the admin. A house and a flat together narrow the street
  // search to 401, while the flat alone keeps both 401 and 402. A month alone ("декабрь") matches
  // every birth date in December.
  const QList<Case> kCases = {
      {TSearchKind::Name, "СКИДКА", {401, 402}, {402}},
      {TSearchKind::Name, "50%", {401}, {}},  // '%' typed by the operator is no wildcard
      {TSearchKind::Account, "40", {401, 402, 403}, {402}},
      {TSearchKind::Person, "иванов", {401, 403}, {401, 403}},  // not filtered
      {TSearchKind::Address, "ленина д. 12 кв. 7", {401}, {}},
      {TSearchKind::Address, "ленина кв. 7", {401, 402}, {402}},
      {TSearchKind::Phone, "900123", {401}, {}},
      {TSearchKind::BirthDate, "10 декабря", {401}, {}},
      {TSearchKind::BirthDate, "01.05.1960", {402}, {402}},
      {TSearchKind::BirthDate, "декабрь", {401}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(found(c.kind, QString::fromUtf8(c.text), admin), c.forAdmin);
    EXPECT_EQ(found(c.kind, QString::fromUtf8(c.text), restricted), c.forRestricted);
  }
}

TEST_F(SearchTest, ArchiveDeletionInBatchesStopsBetweenThem) {
  // Ten signals from 23:50 to 23:59 on 2020-12-31, plus one at midnight of the next day.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(db.conn().exec(QStringLiteral("insert into arc (id_sgn, id_obj, id_mes, sdate) values (%1, 401, 6021, "
                                              "'2020-12-31 23:%2:00')")
                                   .arg(900 + i)
                                   .arg(50 + i)));  // 23:50 ... 23:59 kept? only up to 23:59:00
  ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, id_mes, sdate) values (999, 401, 6021, '2021-01-01 00:00:00')"));
  qint64 deleted = 0;
  int calls = 0;
  // The callback returns false already on its first call, because ++calls < 1 fails at 1. The
  // deletion therefore stops after one batch of 3, and 11 - 3 leaves 8 rows.
  ASSERT_TRUE(DeleteArchiveUpTo(db.conn(), QDate(2020, 12, 31), 3, [&](qint64) { return ++calls < 1; }, &deleted));
  EXPECT_EQ(deleted, 3) << "stopped after the first batch";
  EXPECT_EQ(db.scalar("select count(*) from arc"), 8);

  // Through the dialogs: a cancelled date deletes nothing; confirmed, everything up to 23:59:00.
  TMaintenanceDialogs ui;
  QStringList asked;
  ui.confirm = [&](const QString& q) {
    asked << q;
    return true;
  };
  // An empty date means the operator cancelled: the call returns false and deletes nothing.
  ui.pickDate = [] { return std::optional<QDate>(); };
  EXPECT_FALSE(DeleteArchiveAsking(db.conn(), ui, 3));
  EXPECT_EQ(db.scalar("select count(*) from arc"), 8);
  ui.pickDate = [] { return std::optional<QDate>(QDate(2020, 12, 31)); };
  // Confirmed with the same date, it removes the remaining seven rows up to 23:59:00, leaving only
  // signal 999 from 2021.
  EXPECT_TRUE(DeleteArchiveAsking(db.conn(), ui, 3));
  EXPECT_EQ(db.scalar("select count(*) from arc"), 1);
  EXPECT_EQ(db.scalar("select id_sgn from arc"), 999);
  EXPECT_TRUE(asked.contains("Вы действительно хотите удалить все сигналы из архива до 31.12.2020 23:59:00"))
      << asked.join('\n').toStdString();
}

TEST_F(SearchTest, DeletingObjectsKeepsServiceRowsAndFailuresUndoEverything) {
  ASSERT_TRUE(db.conn().exec("insert into sgn (id_obj, id_mes) values (401, 6021), (9999, 6021)"));
  // Rows with id <= 0 or id 9999 are expected to survive the deletion of objects.
  const qint64 serviceRows = db.scalar("select count(*) from obj where id <= 0 or id = 9999");
  TMaintenanceDialogs ui;
  QStringList errors;
  int answers = 0;
  // The counter makes every question but the second one come back as "Yes".
  ui.confirm = [&](const QString&) { return ++answers != 2; };  // "No" to the second question
  ui.error = [&](const QString& e) { errors << e; };
  EXPECT_FALSE(RunMaintenanceAsking(db.conn(), TMaintenance::DeleteObjects, ui));
  EXPECT_EQ(db.scalar("select count(*) from obj where id in (401, 402, 403)"), 3);

  // A statement that fails half way undoes what came before it, and says so.
  ASSERT_TRUE(db.conn().exec("create trigger refuse_razdel before delete on razdel for each row "
                             "signal sqlstate '45000' set message_text = 'refused'"));
  // The razdel row gives the refusing trigger a row to fire on, so the deletion of razdel fails
  // part way through.
  ASSERT_TRUE(db.conn().exec("insert into razdel (id_obj, n) values (401, 1)"));
  ui.confirm = [](const QString&) { return true; };
  EXPECT_FALSE(RunMaintenanceAsking(db.conn(), TMaintenance::DeleteObjects, ui));
  // The sgn rows were deleted before razdel, yet both are back, so the whole run was rolled back.
  EXPECT_EQ(db.scalar("select count(*) from sgn"), 2) << "the deletions before the failure are undone";
  // One failure is reported once, and the report carries the database's own message.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.first().contains("refused")) << errors.first().toStdString();
  ASSERT_TRUE(db.conn().exec("drop trigger refuse_razdel"));

  // With the trigger gone, the same run succeeds. Only the service rows of obj remain, sgn is
  // empty even for object 9999, and mgr and pgr keep only ids 1 and 2.
  EXPECT_TRUE(RunMaintenanceAsking(db.conn(), TMaintenance::DeleteObjects, ui)) << errors.join('\n').toStdString();
  EXPECT_EQ(db.scalar("select count(*) from obj"), serviceRows);
  EXPECT_EQ(db.scalar("select count(*) from sgn"), 0);
  EXPECT_EQ(db.scalar("select count(*) from mgr where id > 2") + db.scalar("select count(*) from pgr where id > 2"), 0);
}

TEST_F(SearchTest, PanelIgnoresQuotesAndSearchesOnEnter) {
  TSearchPanel panel(false);
  QSignalSpy spy(&panel, &TSearchPanel::searchRequested);
  panel.setKind(TSearchKind::Name);
  // The apostrophe typed in "o'neil" never reaches the text.
  QTest::keyClicks(panel.textEdit(), "o'neil");
  EXPECT_EQ(panel.text(), "oneil");
  QTest::keyClick(panel.textEdit(), Qt::Key_Return);
  ASSERT_EQ(spy.size(), 1);
  // The signal carries the kind first and the text second.
  EXPECT_EQ(spy.at(0).at(1).toString(), "oneil");
  EXPECT_EQ(spy.at(0).at(0).value<TSearchKind>(), TSearchKind::Name);
}

}  // namespace
