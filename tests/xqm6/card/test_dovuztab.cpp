/*
 * Exercises the object card tab that edits an object's gateway, message mask and GUID against a
 * test database shared by the whole suite. SetUp reloads two live gateways, one gateway marked
 * deleted and two objects, and routes the card's messages into a list. Each test therefore starts
 * from the same rows, whatever the previous test saved.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

#include "shared/dovuz/dovuzobjectlist.h"
#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "xqm6/card/dovuztab.h"

namespace {

TestDatabase* db = nullptr;

class CardDovuzTabTest : public ::testing::Test {
 protected:
  // The database is created once for the suite and deleted after the last test, so SetUp only
  // resets rows.
  static void SetUpTestSuite() { db = new TestDatabase("xqm6dovuztab"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    ASSERT_TRUE(c.exec("delete from dovuz_gateways"));
    ASSERT_TRUE(c.exec("delete from obj where id in (5, 6)"));
    ASSERT_TRUE(c.exec("insert into dovuz_gateways (id, name, host, port, deleted) values "
                       "(1, 'Бета', '10.0.0.2', 443, 0), (2, 'Альфа', '10.0.0.1', 443, 0), (3, 'Снятый', 'x', 1, 1)"));
    // Object 5's mask of 65538 is 65536 plus 2, that is bits 16 and 1; object 6 points at the
    // deleted gateway 3.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, guid, dovuz_gateway_id, dovuz_messages_mask) values "
                       "(5, 'Склад', 'A0B1C2D3-0000-1111-2222-333344445555', 1, 65538), (6, 'Офис', '', 3, 0)"));
    ctx.conn = &c;
    ctx.message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
  }
  TCardContext ctx;
  QStringList messages;
};

TEST_F(CardDovuzTabTest, ShowsTheObjectsSettingsAndTheGatewaysByName) {
  TCardDovuzTab tab(&ctx);
  ASSERT_TRUE(tab.load(5));
  EXPECT_EQ(tab.guidEdit()->text(), "A0B1C2D3-0000-1111-2222-333344445555");
  ASSERT_EQ(tab.gateways()->count(), 3);  // "Не выбран" and the two gateways not removed
  EXPECT_EQ(tab.gateways()->itemText(0), "Не выбран");
  // Gateways are listed by name, so Альфа with id 2 comes before Бета with id 1.
  EXPECT_EQ(tab.gateways()->itemText(1), "Альфа");
  EXPECT_EQ(tab.gateways()->currentText(), "Бета");
  ASSERT_EQ(tab.messages()->topLevelItemCount(), 17);
  EXPECT_EQ(tab.messages()->topLevelItem(16)->text(0), "16");
  EXPECT_EQ(tab.messages()->topLevelItem(16)->text(1), "Попытка подбора пароля");
  for (int n = 0; n < 17; ++n) {
    SCOPED_TRACE(n);
    // Only items 1 and 16 are checked, the two bits set in 65538.
    EXPECT_EQ(tab.messages()->topLevelItem(n)->checkState(0) == Qt::Checked, n == 1 || n == 16);
  }
}

// The card writes what the gateway service then reads with its own loader.
TEST_F(CardDovuzTabTest, SavedSettingsAreWhatTheGatewayServiceReads) {
  TCardDovuzTab tab(&ctx);
  ASSERT_TRUE(tab.load(5));
  tab.gateways()->setCurrentIndex(tab.gateways()->findText("Альфа"));
  tab.messages()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  tab.messages()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  tab.messages()->topLevelItem(3)->setCheckState(0, Qt::Checked);
  // A fresh GUID replaces the stored one, and the pattern checks for five groups of upper-case hex
  // digits.
  tab.generateGuid();
  const QString guid = tab.guidEdit()->text();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(guid).hasMatch())
      << guid.toStdString();
  ASSERT_TRUE(tab.save());

  TDovuzObjectList list;
  // The gateway service's own list loader reads the object back, so the check covers the column
  // format that both sides share.
  ASSERT_GT(list.load(db->conn()), 0);
  TDovuzObjectClass s;
  ASSERT_TRUE(list.find(5, &s));
  EXPECT_EQ(s.dovuz_gateway_id, 2);
  // Unchecking item 1 and checking items 0 and 3 leaves bits 0, 3 and 16 set.
  EXPECT_EQ(s.dovuz_messages_mask, (1 << 0) | (1 << 3) | (1 << 16));
  TIterator it = db->conn().select("select guid from obj where id = 5");
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(0), guid);
}

TEST_F(CardDovuzTabTest, RemovedGatewayShowsNotChosenAndSavesZero) {
  TCardDovuzTab tab(&ctx);
  ASSERT_TRUE(tab.load(6));
  // A gateway marked deleted is not offered, so the combo falls back to the not-chosen entry and
  // saving writes 0.
  EXPECT_EQ(tab.gateways()->currentText(), "Не выбран");
  ASSERT_TRUE(tab.save());
  EXPECT_EQ(db->scalar("select dovuz_gateway_id from obj where id = 6"), 0);
}

TEST_F(CardDovuzTabTest, ReadOnlyCardDisablesTheControlsAndWritesNothing) {
  ctx.readOnly = true;
  TCardDovuzTab tab(&ctx);
  ASSERT_TRUE(tab.load(5));
  tab.setReadOnly(true);
  EXPECT_FALSE(tab.gateways()->isEnabled());
  EXPECT_FALSE(tab.messages()->isEnabled());
  EXPECT_TRUE(tab.guidEdit()->isReadOnly());
  tab.gateways()->setCurrentIndex(0);
  // Saving a read-only card still succeeds but writes nothing, so object 5 keeps gateway 1 despite
  // the combo change.
  ASSERT_TRUE(tab.save());
  EXPECT_EQ(db->scalar("select dovuz_gateway_id from obj where id = 5"), 1);
}

TEST_F(CardDovuzTabTest, RendersEveryControl) {
  TCardDovuzTab tab(&ctx);
  ASSERT_TRUE(tab.load(5));
  tab.resize(800, 520);
  // The render check is given the reference image name and the object names of the tab's controls.
  CheckRendered(&tab, "dovuztab.png", {"teGUID", "btnGenerateNewGUID", "cbDovuzGW", "lvDovuzMessages"});
}

}  // namespace
