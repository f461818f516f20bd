/*
 * Tests the form that assigns Dovuz codes to mes rows. It is built over the test database and a
 * TACIDToDovuzTable owned by the fixture, and its hooks record messages and agree to every
 * question. Typed codes are checked for how they are clamped and shown, which rows count as
 * changed and what save() writes. Closing the form must reload the map so that it matches a
 * freshly loaded table, and restoreDefaults() must write codes only for mes rows that exist.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QTreeWidget>

#include "shared/dovuz/acidtodovuztable.h"
#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "xqm6/dovuzui/dovuztablesetupform.h"

namespace {

TestDatabase* db = nullptr;

class DovuzTableSetupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6dovuzcodes"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // Every mes row starts at code -1, so any other value seen afterwards was written by the test.
    ASSERT_TRUE(db->conn().exec("update mes set dovuz_code = -1"));
  }
  std::unique_ptr<TDovuzTableSetupForm> make() {
    auto w = std::make_unique<TDovuzTableSetupForm>(&db->conn(), &map);
    w->message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
    w->ask = [this](const QString& q) {
      questions << q;
      return true;
    };
    // The list is filled before returning, so rowOf() works straight away.
    w->list();
    return w;
  }
  qint64 code(int mes) { return db->scalar("select dovuz_code from mes where id = :id", {{"id", mes}}); }
  TACIDToDovuzTable map;
  QStringList messages, questions;
};

TEST_F(DovuzTableSetupTest, TypedCodesAreClampedAndOnlyValidEditsAreStored) {
  ASSERT_TRUE(db->conn().exec("replace into mes (id, mes) values (9101, 'А'), (9102, 'Б'), (9103, 'В'), (9104, 'Г')"));
  auto w = make();
  // The list holds one row per mes id from 1 to 9999, which includes the four rows inserted above.
  EXPECT_EQ(w->codes()->topLevelItemCount(), db->scalar("select count(*) from mes where id > 0 and id <= 9999"));
  struct Case {
    int mes;
    QString typed;
    QString shown;
    bool marked;
    qint64 stored;
  };
  // A value above 16 shows as 16, and both a negative number and a non-number show as -1.
  const Case kCases[] = {
      {9101, "25", "16", true, 16},
      {9102, "-7", "-1", false, -1},  // -1 equals what is stored; still marked and written
      {9103, "abc", "-1", false, -1},
      {9104, "3", "3", true, 3},
  };
  for (const Case& c : kCases) w->setCodeText(w->rowOf(c.mes), c.typed);
  // An invalid edit on a row already marked keeps the mark and stores -1.
  w->setCodeText(w->rowOf(9104), "zz");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mes);
    // 9104 was then overwritten with "zz", so it shows -1 rather than its case value.
    EXPECT_EQ(w->codes()->topLevelItem(w->rowOf(c.mes))->text(0), c.mes == 9104 ? "-1" : c.shown);
  }
  // 9102 and 9103 both show -1, yet only 9102 is changed, because a typed number marks the row
  // while a non-number does not.
  EXPECT_TRUE(w->changed(w->rowOf(9101)));
  EXPECT_TRUE(w->changed(w->rowOf(9102)));
  EXPECT_FALSE(w->changed(w->rowOf(9103)));
  EXPECT_TRUE(w->changed(w->rowOf(9104)));
  // Only marked rows are written: 9101 gets 16, 9102 gets -1, and 9104 gets -1 from its invalid
  // second edit. Saving clears the marks.
  ASSERT_TRUE(w->save());
  EXPECT_EQ(code(9101), 16);
  EXPECT_EQ(code(9102), -1);
  EXPECT_EQ(code(9103), -1);
  EXPECT_EQ(code(9104), -1);
  EXPECT_FALSE(w->changed(w->rowOf(9101)));
  // Closing reloads the console's map, which the gateway service's loader reads the same way.
  w->show();
  w->hide();
  EXPECT_EQ(map.convert(9101), 16);
  TACIDToDovuzTable service;
  // A fresh table loaded straight from the database must report a positive result and agree with
  // the reloaded map.
  ASSERT_GT(service.load(db->conn()), 0);
  EXPECT_EQ(service.convert(9101), 16);
  EXPECT_EQ(service.convert(9103), -1);
}

TEST_F(DovuzTableSetupTest, RestoreDefaultsWritesOnlyExistingCodes) {
  // A message code of the default table that this database lacks.
  const auto& pairs = DovuzDefaultCodes();
  ASSERT_FALSE(pairs.isEmpty());
  // Pairs are (type, mes), so second is a mes id; deleting that row leaves a default that points
  // at no mes row.
  const int missing = pairs.first().second;
  ASSERT_TRUE(db->conn().exec("delete from mes where id = :id", {{"id", missing}}));
  // Row 9105 has a non-default code, so if the defaults do not name it, restoring must reset it to
  // -1.
  ASSERT_TRUE(db->conn().exec("replace into mes (id, mes, dovuz_code) values (9105, 'Д', 9)"));
  auto w = make();
  ASSERT_TRUE(w->restoreDefaults());
  EXPECT_EQ(questions, QStringList{"Вы действительно хотите восстановить соответствие кодов по-умолчанию?"});
  // Later pairs win where a code occurs twice.
  std::map<int, int> expected;
  for (const auto& [type, mes] : pairs) expected[mes] = type;
  for (const auto& [mes, type] : expected) {
    if (mes == missing) continue;
    SCOPED_TRACE(mes);
    // Only mes ids present in this database are compared.
    if (db->scalar("select count(*) from mes where id = :id", {{"id", mes}}) == 1) EXPECT_EQ(code(mes), type);
  }
  EXPECT_EQ(db->scalar("select count(*) from mes where id = :id", {{"id", missing}}), 0);
  if (!expected.count(9105)) EXPECT_EQ(code(9105), -1);
  // The highest mes id in the defaults must show its type in the list, so restoring also refreshes
  // the list.
  EXPECT_EQ(w->codes()->topLevelItem(w->rowOf(expected.rbegin()->first))->text(0), QString::number(expected.rbegin()->second));
}

TEST_F(DovuzTableSetupTest, RendersTheCodeList) {
  auto w = make();
  CheckRendered(w.get(), "dovuztable.png", {"list", "resetDefaults", "btnSave"});
}

}  // namespace
