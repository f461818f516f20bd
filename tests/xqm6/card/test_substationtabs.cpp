/*
 * Exercises the substation parts of the object card against a shared test database: the card's tab
 * list, the ТП and РТП scheme tabs, the consumers tab and the zone-sign drop-down. One
 * TestDatabase serves the whole suite. SetUp empties the zone, partition and consumer tables and
 * rebuilds three objects under one РТП, giving object 5 two output zones, a door zone and two
 * consumer zones with matching dts_info rows. Each test's TCardContext records message and
 * question texts instead of showing dialogs, and its ask callback always answers yes, so the tests
 * can check both the database rows and the exact texts an operator would see.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>

#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "xqm6/card/consumerstab.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/card/schemetabs.h"
#include "xqm6/card/zonesignbox.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/substationui/schemepanel.h"
#include "xqm6/widgets/defgrid.h"

namespace {

// Created once in SetUpTestSuite and deleted in TearDownTestSuite, so every test shares one
// connection and must rely on SetUp to restore the rows it expects.
TestDatabase* db = nullptr;

class SubstationTabsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6substationtabs"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  // Runs before every test, and ZoneNumberChangesKeepZonesInStep also calls it by hand for each
  // case, so it resets all state from scratch: tables, recorded texts and ctx.
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    // Clears every table the tests write to, so zones and consumers added by an earlier test
    // cannot leak into a later test's expectations.
    for (const char* t : {"zon", "zone", "razdel", "dts_info"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    // Keeps the row with id 9999 and rows with ids of zero or below; every other object is removed
    // before objects 5, 6 and 7 are inserted again.
    ASSERT_TRUE(c.exec("delete from obj where id > 0 and id <> 9999"));
    // Objects 5 and 6 share feeder Ф-3 under the same РТП, and object 7 sits on Ф-7; these three
    // rows are what the РТП scheme draws.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, dts, branch, ts) values "
                       "(5, '', 'РТП-14 Заречная', 'Ф-3 Луговая', 'ТП-301'), (6, '', 'РТП-14 Заречная', 'Ф-3 Луговая', 'ТП-302'),"
                       "(7, '', 'РТП-14 Заречная', 'Ф-7 Садовая', 'ТП-701')"));
    // Object 7 gets no partition row, which is the case the РТП scheme test checks.
    ASSERT_TRUE(c.exec("insert into razdel (id_obj, n, state) values (5, 1, 3), (6, 1, 1)"));
    // i1 holds the zone sign. Zones 1 and 2 carry output signs 3 and 6, and zone 3 carries 1.
    // Zones 4 and 5 carry 9, the sign the consumers tab gives the zones it creates, together with
    // id_pic 22.
    ASSERT_TRUE(c.exec("insert into zon (id_obj, id_key, zon, i1, id_pic) values "
                       "(5, 1, 'Ввод ТР1', 3, 0), (5, 2, 'Выход ТР2', 6, 0), (5, 3, 'Дверь', 1, 0),"
                       "(5, 4, 'Школа №7', 9, 22), (5, 5, 'Поликлиника', 9, 22)"));
    // Consumers are tied to zones 4 and 5 through zone_num and numbered 1 and 2 through num;
    // zones() and consumers() report these keys.
    ASSERT_TRUE(c.exec("insert into dts_info (id_obj, zone_num, num, inst, post, name, phone) values "
                       "(5, 4, 1, 'Школа №7', 'Директор', 'Иванова А. П.', '+7 900 100-20-30'),"
                       "(5, 5, 2, 'Поликлиника', 'Главврач', 'Петров С. И.', '+7 900 200-30-40')"));
    // These partition-1 states and event ids set the colours the scheme test expects: zones 1 and
    // 4 come out as c7, and zones 2 and 5 as c1.
    ASSERT_TRUE(c.exec("insert into zone (id_obj, n_razdel, n, state, alarm_id, reset_id) values "
                       "(5, 1, 1, 3, 5, 9), (5, 1, 2, 1, null, null), (5, 1, 4, 3, 5, 9), (5, 1, 5, 2, 10, 12)"));
    // Copies the installed option files into this fixture's temporary directory, so the card reads
    // and writes options there; QFile::copy does not overwrite, so on repeated SetUp calls files
    // already copied stay as they are.
    const QDir src(QStringLiteral(GX_INSTALL_DIR "/options"));
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), m_options.filePath(f));
    messages.clear();
    questions.clear();
    ctx.conn = &c;
    ctx.optionsDir = m_options.path();
    ctx.socMode = 2;
    // Only the text is kept; the icon is ignored.
    ctx.message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
    // Records each question and answers yes, so add() and remove() go ahead without a dialog.
    ctx.ask = [this](const QString& q) {
      questions << q;
      return true;
    };
  }
  // Returns the object's zon rows as "key:name:sign" ordered by key, with a null sign shown as -1,
  // so a whole table can be compared in one expectation.
  QStringList zones(int objectId) {
    QStringList out;
    TIterator it = db->conn().select("select id_key, zon, coalesce(i1, -1) from zon where id_obj = :o order by id_key",
                                     {{"o", objectId}});
    while (it.next()) out << QStringLiteral("%1:%2:%3").arg(it.getInt(0)).arg(it.getString(1)).arg(it.getInt(2));
    return out;
  }
  // Returns the object's dts_info rows as "num:zone:institution" ordered by num.
  QStringList consumers(int objectId) {
    QStringList out;
    TIterator it = db->conn().select("select num, zone_num, inst from dts_info where id_obj = :o order by num",
                                     {{"o", objectId}});
    while (it.next()) out << QStringLiteral("%1:%2:%3").arg(it.getInt(0)).arg(it.getInt(1)).arg(it.getString(2));
    return out;
  }

  QTemporaryDir m_options;
  TCardContext ctx;
  QStringList messages;
  QStringList questions;
};

// Finds the model row whose zone_num matches instead of relying on row order; returns -1 when no
// row matches, which callers assert against.
int rowOfZone(TDefTableModel* m, int zone) {
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->value(r, "zone_num").toInt() == zone) return r;
  return -1;
}

// Object 5's card must list all twelve tabs in this order, including Потребители and both scheme
// tabs; clicking the РТП map button must make the РТП scheme the current tab.
TEST_F(SubstationTabsTest, CardOfASubstationHasTheSchemesAndConsumers) {
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  QStringList tabs;
  for (int i = 0; i < pc.count(); ++i) tabs << pc.tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Клиент", "Журнал", "Зоны", "Разделы", "Расписание", "Ответственные лица", "Монтажные группы",
                               "Мобильные группы", "Потребители", "Схема ТП", "Схема РТП", "Стрелец-Мониторинг"}));
  ASSERT_NE(pages.dtsMapButton(), nullptr);
  pages.dtsMapButton()->click();
  EXPECT_EQ(pc.currentWidget(), pages.dtsScheme());
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(SubstationTabsTest, SchemesOfTheCardAreDrawnFromTheDatabase) {
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  // The tab widget is sized, shown and switched to the ТП scheme, and processEvents lets the show
  // and the tab change take effect before the scene and the timer are checked.
  pc.resize(1100, 700);
  pc.show();
  pc.setCurrentWidget(pages.tpScheme());
  QCoreApplication::processEvents();
  // The ТП scheme's timer runs while its tab is current and is checked again after the switch to
  // the РТП tab, where it must have stopped.
  EXPECT_TRUE(pages.tpScheme()->timer()->isActive());
  const TSchemeScene& tp = pages.tpScheme()->scheme()->scene();
  QStringList drawn;
  // Each output zone gives three items: the output, labelled with its zone name and number, plus
  // unlabelled ВКЛ and АВТ items in colour 4. Each consumer item is captioned with institution and
  // zone and labelled with the consumer's num. Door zone 3 yields no item of either kind.
  for (const TSchemeItem& i : tp.items)
    if (i.kind == TSchemeKind::Output || i.kind == TSchemeKind::Consumer)
      drawn << QStringLiteral("%1|%2|c%3").arg(i.caption, i.label).arg(i.colorIndex);
  EXPECT_EQ(drawn, (QStringList{"Выход ТР1|Ввод ТР1, №1|c7", "Выход ВКЛ ТР1||c4", "Выход АВТ ТР1||c4",
                                "Выход ТР2|Выход ТР2, №2|c1", "Выход ВКЛ ТР2||c4", "Выход АВТ ТР2||c4",
                                "Потребитель (Школа №7, №4)|№ 1|c7", "Потребитель (Поликлиника, №5)|№ 2|c1"}));
  // Both consumers hang off a single feeder item.
  EXPECT_EQ(tp.itemsOf(TSchemeKind::Feeder).size(), 1);
  CheckRendered(pages.tpScheme(), "tpscheme.png", {"schemeView", "btnPrintScheme", "btnSchemePdf"});

  pc.setCurrentWidget(pages.dtsScheme());
  QCoreApplication::processEvents();
  EXPECT_FALSE(pages.tpScheme()->timer()->isActive());
  const TSchemeScene& dts = pages.dtsScheme()->scheme()->scene();
  QStringList subs;
  for (const TSchemeItem& i : dts.itemsOf(TSchemeKind::Substation)) subs << QStringLiteral("%1 c%2").arg(i.label).arg(i.colorIndex);
  // ТП-301 is armed and its output zone 2 is in alarm; ТП-701 has no partition 1.
  EXPECT_EQ(subs, (QStringList{"ТП-301 c1", "ТП-302 c2", "ТП-701 c4"}));
  // The РТП item's rectangle must start at (5, 10).
  EXPECT_EQ(dts.itemsOf(TSchemeKind::Dts).value(0).rect.topLeft(), QPoint(5, 10));
  CheckRendered(pages.dtsScheme(), "dtsscheme.png", {"schemeView"});
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

TEST_F(SubstationTabsTest, SubstationWithoutConsumersSaysSo) {
  // Turning the consumer zones (sign 9) into sign 1 leaves object 5 without consumers, so redraw
  // must give no feeder and exactly one text item with the notice.
  ASSERT_TRUE(db->conn().exec("update zon set i1 = 1 where id_obj = 5 and i1 = 9"));
  TCardTpSchemeTab tab(&ctx);
  // The field lookup answers every field with empty text.
  tab.load(5, [](const QString&) { return QString(); });
  ASSERT_TRUE(tab.redraw());
  const TSchemeScene& s = tab.scheme()->scene();
  EXPECT_TRUE(s.itemsOf(TSchemeKind::Feeder).isEmpty());
  ASSERT_EQ(s.itemsOf(TSchemeKind::Text).size(), 1);
  EXPECT_EQ(s.itemsOf(TSchemeKind::Text)[0].label, "Потребители не заданы");
  tab.resize(900, 420);
  CheckRendered(&tab, "tpscheme-empty.png", {"schemeView"});
}

TEST_F(SubstationTabsTest, DtsSchemeOfAnObjectWithoutDtsShowsTheNotice) {
  // With its dts emptied, object 7 gets the scheme's empty-notice label instead of the view.
  ASSERT_TRUE(db->conn().exec("update obj set dts = '' where id = 7"));
  TCardDtsSchemeTab tab(&ctx);
  tab.load(7, [](const QString&) { return QString(); });
  tab.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(tab.scheme()->emptyLabel()->isVisible());
  EXPECT_FALSE(tab.scheme()->view()->isVisible());
}

TEST_F(SubstationTabsTest, PrintedSubstationSchemeIsReadable) {
  TCardTpSchemeTab tab(&ctx);
  // The lookup answers "ts" with the substation name, which the PDF title "Схема ТП ТП-301" is
  // expected to carry.
  tab.load(5, [](const QString& c) { return c == "ts" ? QStringLiteral("ТП-301") : QString(); });
  ASSERT_TRUE(tab.redraw());
  QTemporaryDir dir;
  const QString path = dir.filePath("tp.pdf");
  ASSERT_TRUE(tab.scheme()->exportPdf(path));
  QProcess p;
  // Reading the PDF back with pdftotext proves the captions are stored as extractable text,
  // Cyrillic included; the tool must be on PATH.
  p.start("pdftotext", {path, "-"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  for (const char* t : {"Схема ТП ТП-301", "Выход ВКЛ ТР1", "Ввод ТР1, №1", "Потребитель (Школа №7, №4)", "Потребитель (Поликлиника, №5)", "ТР2"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << text.toStdString();
  }
}

// add() asks once, then creates zone 6 (one past the highest key 5) named "Зона охраны № 6" with
// sign 9, and consumer num 3 (one past 2) with placeholder texts. Removing the consumer of zone 4
// must delete zone 4 as well and leave the other zones and consumers untouched.
TEST_F(SubstationTabsTest, AddingAndRemovingAConsumerAddsAndRemovesItsZone) {
  TCardConsumersTab tab(&ctx);
  ASSERT_TRUE(tab.load({{"id", 5}}));
  ASSERT_EQ(tab.model()->rowCount(), 2);
  // The box shows the current consumer's zone: the new consumer's zone gets its own name.
  EXPECT_EQ(tab.zoneNameEdit()->text(), "Школа №7");
  ASSERT_TRUE(tab.add());
  EXPECT_EQ(questions, QStringList{"Добавить запись?"});
  EXPECT_EQ(zones(5).last(), "6:Зона охраны № 6:9");
  EXPECT_EQ(consumers(5).last(), "3:6:<Учреждение не указано>");
  TIterator it = db->conn().select("select post, name, phone from dts_info where zone_num = 6");
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(0) + "|" + it.getString(1) + "|" + it.getString(2),
            "<Должность не указана>|<Ф.И.О. не указано>|<Телефон не указан>");
  EXPECT_EQ(tab.zoneNameEdit()->text(), "Зона охраны № 6");

  const int r = rowOfZone(tab.model(), 4);
  ASSERT_GE(r, 0);
  // The selected grid row decides which consumer remove() acts on.
  tab.grid()->setCurrentIndex(tab.model()->index(r, 0));
  ASSERT_TRUE(tab.remove());
  EXPECT_EQ(questions.last(), "Удалить запись?");
  EXPECT_EQ(zones(5), (QStringList{"1:Ввод ТР1:3", "2:Выход ТР2:6", "3:Дверь:1", "5:Поликлиника:9", "6:Зона охраны № 6:9"}));
  EXPECT_EQ(consumers(5), (QStringList{"2:5:Поликлиника", "3:6:<Учреждение не указано>"}));
  EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// Object 6 starts with no zones, so the typed name becomes the name of zone 1 and consumer 1
// points at it.
TEST_F(SubstationTabsTest, NewConsumerTakesTheTypedZoneName) {
  TCardConsumersTab tab(&ctx);
  ASSERT_TRUE(tab.load({{"id", 6}}));  // no zones, no consumers yet
  // As typed by the operator.
  tab.zoneNameEdit()->setText("Детский сад");
  tab.zoneNameEdit()->setModified(true);
  // setText does not emit textEdited, so the signal is emitted by hand to reach the tab the way
  // typing would.
  emit tab.zoneNameEdit()->textEdited("Детский сад");
  ASSERT_TRUE(tab.add(false));
  EXPECT_EQ(zones(6), QStringList{"1:Детский сад:9"});
  EXPECT_EQ(consumers(6), QStringList{"1:1:<Учреждение не указано>"});
}

// Editing the name box must put the selected consumer row into editing, and post() must write the
// new name to that consumer's zon row, key 5.
TEST_F(SubstationTabsTest, RenamingInTheNameBoxRenamesTheZone) {
  TCardConsumersTab tab(&ctx);
  ASSERT_TRUE(tab.load({{"id", 5}}));
  const int r = rowOfZone(tab.model(), 5);
  tab.grid()->setCurrentIndex(tab.model()->index(r, 0));
  EXPECT_EQ(tab.zoneNameEdit()->text(), "Поликлиника");
  tab.zoneNameEdit()->setText("Поликлиника №2");
  emit tab.zoneNameEdit()->textEdited("Поликлиника №2");
  EXPECT_EQ(tab.model()->editingRow(), r);
  ASSERT_TRUE(tab.post());
  EXPECT_EQ(zones(5).value(4), "5:Поликлиника №2:9");
}

// Moving consumer zone 4 onto existing zone 3 gives zone 3 sign 9, deletes zone 4 and calls
// zonesChanged once. Moving it to free number 12 creates zone 12 with the old name and sign 9,
// deletes zone 4 and does not call zonesChanged. Each case expects exactly one explanatory
// message.
TEST_F(SubstationTabsTest, ZoneNumberChangesKeepZonesInStep) {
  struct Case {
    const char* what;
    int from, to;
    QStringList zones;
    QString message;
  };
  const Case kCases[] = {
      {"onto an existing zone", 4, 3,
       {"1:Ввод ТР1:3", "2:Выход ТР2:6", "3:Дверь:9", "5:Поликлиника:9"},
       "Уже существующая зона №3 теперь связана с измененным потребителем, а зона №4 удалена."},
      {"onto a free number", 4, 12,
       {"1:Ввод ТР1:3", "2:Выход ТР2:6", "3:Дверь:1", "5:Поликлиника:9", "12:Школа №7:9"},
       "Для измененного потребителя создана новая зона №12, а зона №4 удалена."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Resets the database and the recorded texts, because the previous case has already rewritten
    // object 5's zones.
    SetUp();
    int zonesRefreshed = 0;
    TCardConsumersTab tab(&ctx);
    tab.zonesChanged = [&] { ++zonesRefreshed; };
    ASSERT_TRUE(tab.load({{"id", 5}}));
    const int r = rowOfZone(tab.model(), c.from);
    ASSERT_TRUE(tab.model()->setValue(r, "zone_num", c.to));
    ASSERT_TRUE(tab.post());
    // Lets any queued work from post() run before the zones, messages and refresh count are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(zones(5), c.zones);
    EXPECT_EQ(messages, QStringList{c.message});
    EXPECT_EQ(zonesRefreshed, c.to == 3 ? 1 : 0);
  }
}

// Zone 5 already belongs to Поликлиника, so post() must fail with the message, keep the row in
// editing with the refused value 5, and write nothing to zon or dts_info.
TEST_F(SubstationTabsTest, ZoneOfAnotherConsumerIsRefusedAndTheRowStaysInEditing) {
  TCardConsumersTab tab(&ctx);
  ASSERT_TRUE(tab.load({{"id", 5}}));
  const int r = rowOfZone(tab.model(), 4);
  ASSERT_TRUE(tab.model()->setValue(r, "zone_num", 5));
  EXPECT_FALSE(tab.post());
  EXPECT_EQ(messages, QStringList{"Данная зона уже используется, пожалуйста, выберите другую зону."});
  EXPECT_EQ(tab.model()->editingRow(), r);
  EXPECT_EQ(tab.model()->value(r, "zone_num").toInt(), 5);
  EXPECT_EQ(zones(5), (QStringList{"1:Ввод ТР1:3", "2:Выход ТР2:6", "3:Дверь:1", "4:Школа №7:9", "5:Поликлиника:9"}));
  EXPECT_EQ(consumers(5), (QStringList{"1:4:Школа №7", "2:5:Поликлиника"}));
}

// The drop-down offers eight signs and no consumer sign. Selecting zone 3 shows its sign as
// "Охранная зона". choose() writes sign 8 to zone 3 at once. Selecting consumer zone 4 then leaves
// the box with no current item, because sign 9 is not among its entries.
TEST_F(SubstationTabsTest, ZoneSignDropDown) {
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  QComboBox* box = pages.zoneSign()->combo();
  EXPECT_EQ(box->count(), 8);  // no consumer sign
  EXPECT_EQ(box->findText("Потребитель"), -1);
  TCardChildTab* z = pages.zones();
  int row = -1;
  for (int r = 0; r < z->model()->rowCount(); ++r)
    if (z->model()->value(r, "id_key").toInt() == 3) row = r;
  ASSERT_GE(row, 0);
  z->grid()->setCurrentIndex(z->model()->index(row, 0));
  EXPECT_EQ(box->currentText(), "Охранная зона");
  ASSERT_TRUE(pages.zoneSign()->choose(box->findText("Выход АВТ ТР2")));
  EXPECT_EQ(zones(5).value(2), "3:Дверь:8");
  EXPECT_EQ(box->currentText(), "Выход АВТ ТР2");
  // Reuses row, which now ends up on the row with key 4.
  for (int r = 0; r < z->model()->rowCount(); ++r)
    if (z->model()->value(r, "id_key").toInt() == 4) row = r;
  z->grid()->setCurrentIndex(z->model()->index(row, 0));
  EXPECT_EQ(box->currentIndex(), -1);  // a consumer zone's sign is not offered
}

// Compares the consumers tab for object 5 against a reference image, with the grid, both buttons
// and the zone-name box named.
TEST_F(SubstationTabsTest, ConsumersTabAsAnOperatorSeesIt) {
  TCardConsumersTab tab(&ctx);
  ASSERT_TRUE(tab.load({{"id", 5}}));
  tab.resize(1000, 400);
  CheckRendered(&tab, "consumers.png", {"grid", "btnAdd", "btnDelete", "edZoneName"});
}

}  // namespace
