/*
 * Drives the table window against a real test database. Each test writes grid definitions in a
 * cp1251 text format into a temporary program folder and points the session at that folder. It
 * then inserts, edits, deletes, sorts, exports and fills lookups through the window, and checks
 * the results with direct queries. The fixture shares one database across the suite and rebuilds
 * tw and the test rows of mgr and suser before every test, so no test depends on another having
 * run first.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QMenu>
#include <QTemporaryDir>

#include "shared/text/cp1251.h"
#include "tests/support/rendercheck.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "tests/xqm6/app/xlsxread.h"
#include "xqm6/app/gridexport.h"
#include "xqm6/app/propertywindow.h"
#include "xqm6/app/session.h"
#include "xqm6/app/tablewindow.h"
#include "xqm6/widgets/defgrid.h"

namespace {

// A grid over a table of the test with a "->" lookup (group 1) and a tree lookup over the staff
// tree (group 2), in a program folder of the test's own.
const char* const kDefinition =
    "Таблица для проверки окна.\r\n"
    "| r | t |    60 | id | Код | | t | | clInfoBk | t | tw.id | | | | | | | | | |\r\n"
    "; remark between columns\r\n"
    "| l | f |   120 | name | Имя | | t | Новая | | t | tw.name | | | | | | | | | |\r\n"
    "| r | f |    50 | grp | Группа | | f | | | t | tw.grp | | | id | 1 | | | | | |\r\n"
    "| l | f |   150 | grp_name | Название группы | | t | | | t | tw.grp_name | | -> select id, mgr as name, id_pic as picture from mgr where id > :floor order by id | name | 1 | | | t | | |\r\n"
    "| r | f |    50 | who | Сотрудник | | f | | | t | tw.who | | | id | 2 | | | | | id |\r\n"
    "| l | f |   150 | who_name | Ф.И.О. | | t | | | t | tw.who_name | Связи | Сотрудники | text | 2 | | | t | | text |\r\n"
    "| r | t |    50 | floor | Порог | | f | | | t | 0 as floor | | | | | | | | | |\r\n"
    "#s from tw where (tw.id > 0)\r\n"
    "#r from tw where tw.id = :id\r\n"
    "#i insert into tw (id, name, grp, grp_name, who, who_name) values (:id, :name, :grp, :grp_name, :who, :who_name)\r\n"
    "#u update tw set name = :name, grp = :grp, grp_name = :grp_name, who = :who, who_name = :who_name where id = :id\r\n"
    "#d delete from tw where id = :id\r\n"
    "#t tw\r\n"
    "#g tw\r\n"
    "#o order by tw.id\r\n";

// This is the staff tree that the who_name lookup names as Сотрудники, written by SetUp as
// options/Сотрудники.txt. It lists the children of :x and leaves out a row that owns itself. With
// SetUp's rows, root 1 lists 20 and 22, and 20 lists 21.
const char* const kStaff =
    "| r | t | 60 | id | Код | | t | | | t | suser.id | | | | | | | | | |\r\n"
    "| l | f | 200 | text | Ф.И.О. | | t | | | t | suser.text | | | | | | | | | |\r\n"
    "#s from suser where (suser.owner = :x) and (suser.owner <> suser.id)\r\n"
    "#t suser\r\n"
    "#o order by suser.text\r\n";

// An ASSERT here returns only from this helper, not from the calling test, which then carries on
// with a missing or partial file.
void writeCp1251(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(cp1251::encode(QString::fromUtf8(text)));
}

// Holds one shared TestDatabase for the suite, and m_db binds to it in each fixture. This relies
// on SetUpTestSuite having set s_db before any fixture is constructed, which gtest guarantees.
class TableWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_db = new TestDatabase("xqm6table"); }
  static void TearDownTestSuite() {
    delete s_db;
    s_db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    OpenExportedFiles() = false;
    TDBConnection& c = m_db.conn();
    // tw is dropped and recreated each time, so its rows and its auto_increment counter start from
    // the same state in every test.
    ASSERT_TRUE(c.exec("drop table if exists tw"));
    // Deleting the test ids first lets the inserts below run again in a database left over from an
    // earlier test.
    ASSERT_TRUE(c.exec("delete from mgr where id in (10, 11)"));
    ASSERT_TRUE(c.exec("delete from suser where id in (20, 21, 22)"));
    ASSERT_TRUE(c.exec("create table tw (id integer not null auto_increment primary key, name varchar(50),"
                       " grp integer, grp_name varchar(50), who integer, who_name varchar(100)) default charset cp1251"));
    ASSERT_TRUE(c.exec("insert into tw (id, name) values (1, 'Бета'), (2, 'Альфа'), (3, 'Гамма')"));
    ASSERT_TRUE(c.exec("insert into mgr (id, mgr, id_pic) values (10, 'Монтаж Север', 3), (11, 'Монтаж Юг', 4)"));
    ASSERT_TRUE(c.exec("insert into suser (id, owner, text, xcount, picture) values "
                       "(20, 1, 'Смена А', 1, 1), (21, 20, 'Иванов И.И.', 0, 2), (22, 1, 'Петров П.П.', 0, 2)"));
    // Root 1 gets xcount 2, matching its two children 20 and 22 inserted above.
    ASSERT_TRUE(c.exec("update suser set xcount = 2 where id = 1"));
    QDir().mkpath(m_dir.filePath("options"));
    writeCp1251(m_dir.filePath("options/Проверка.txt"), kDefinition);
    writeCp1251(m_dir.filePath("options/Сотрудники.txt"), kStaff);
    TXqmSession& s = Session();
    // The options files written above lie under this folder.
    s.appDir = m_dir.path();
    s.user = TXqmUser{};
    s.user.admin = true;
    ASSERT_TRUE(s.conn.MyConnectDB(m_db.params())) << s.conn.lastError().toStdString();
  }
  void TearDown() override { Session().conn.close(); }

  QString cell(const QString& sql) {
    TIterator it = m_db.conn().select(sql);
    return it.next() ? it.getString(0) : QStringLiteral("<none>");
  }

  static TestDatabase* s_db;
  TestDatabase& m_db = *s_db;
  QTemporaryDir m_dir;
};
TestDatabase* TableWindowTest::s_db = nullptr;

}  // namespace

TEST_F(TableWindowTest, InsertEditDeleteAgainstTheTable) {
  Tform_block w("Проверка", true);
  ASSERT_TRUE(w.fill());
  TDefTableModel* m = w.grid()->model();
  EXPECT_EQ(w.windowTitle(), "Проверка");
  ASSERT_EQ(m->rowCount(), 3);
  EXPECT_EQ(m->columnCount(), 4);  // the invisible grp, who and floor are not grid columns
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Имя");
  EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);  // id is read-only
  EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);

  // Insert: the read-only id takes the table's next identity, the name its default.
  const int counter = cell("select auto_increment from information_schema.tables "
                           "where table_schema = database() and table_name = 'tw'").toInt();
  // The new row is expected at the end of the model, which is why r is rowCount() - 1; counter was
  // read before the insert.
  ASSERT_TRUE(w.addRow(false));
  const int r = m->rowCount() - 1;
  EXPECT_EQ(m->value(r, "id").toInt(), counter + 1);  // the table's counter plus one, once
  EXPECT_EQ(m->value(r, "name").toString(), "Новая");
  ASSERT_TRUE(m->setData(m->index(r, 1), "Дельта"));
  ASSERT_TRUE(w.post());
  const QString newId = m->value(r, "id").toString();
  EXPECT_EQ(cell("select name from tw where id = " + newId), "Дельта");
  EXPECT_GT(newId.toInt(), 3);

  // Edit: moving to another row posts the edited one.
  w.grid()->setCurrentIndex(m->index(0, 1));
  ASSERT_TRUE(m->setData(m->index(0, 1), "Бета-2"));
  // Only the move to row 1 writes the edit, since there is no explicit post between setData and
  // the check.
  w.grid()->setCurrentIndex(m->index(1, 1));
  EXPECT_EQ(cell("select name from tw where id = 1"), "Бета-2");

  // A value with quotes and backslashes is stored as typed.
  ASSERT_TRUE(m->setData(m->index(1, 1), "O'Neil \\ \"x\""));
  ASSERT_TRUE(w.post());
  EXPECT_EQ(cell("select name from tw where id = 2"), "O'Neil \\ \"x\"");

  // Delete the current row.
  w.grid()->setCurrentIndex(m->index(2, 0));
  ASSERT_TRUE(w.deleteRow(false));
  EXPECT_EQ(cell("select count(*) from tw where id = 3"), "0");
  // Three rows remain: the three from SetUp plus the inserted one, less the deleted id 3.
  EXPECT_EQ(m->rowCount(), 3);
}

TEST_F(TableWindowTest, LookupMenusFillTheirGroups) {
  Tform_block w("Проверка", true);
  ASSERT_TRUE(w.fill());
  TDefTableModel* m = w.grid()->model();

  // The "->" lookup: "Удалить значение", a separator, then the statement's rows.
  w.grid()->setCurrentIndex(m->index(0, m->modelColumnOfField("grp_name")));
  // The current cell is grp_name of row 0, id 1, and buildLookupMenu fills menu for that cell's
  // column.
  std::unique_ptr<QMenu> menu;
  ASSERT_TRUE(Succeeded(w.grid()->buildLookupMenu(&menu)));
  ASSERT_TRUE(menu);
  QList<QAction*> items = menu->actions();
  // There are at least four items: the clear item, the separator, and mgr rows 10 and 11. The
  // statement filters on id > :floor, and the definition selects floor as the constant 0.
  ASSERT_GE(items.size(), 4);
  EXPECT_EQ(items[0]->text(), "Удалить значение");
  EXPECT_TRUE(items[1]->isSeparator());
  QAction* south = nullptr;
  for (QAction* a : items) if (a->text() == "Монтаж Юг") south = a;
  ASSERT_TRUE(south);
  south->trigger();
  // Picking an item writes both halves of group 1 straight to the database: the row id into grp
  // and the name into grp_name.
  EXPECT_EQ(cell("select concat(grp, '/', grp_name) from tw where id = 1"), "11/Монтаж Юг");
  items[0]->trigger();  // "Удалить значение" clears the group
  EXPECT_EQ(cell("select concat(coalesce(grp, 'null'), '/', coalesce(grp_name, 'null')) from tw where id = 1"),
            "null/null");

  // The tree lookup starts at the root 1 and nests rows with children.
  w.grid()->setCurrentIndex(m->index(1, m->modelColumnOfField("who_name")));
  // The current cell is now row 1, id 2, in who_name, the column of group 2, whose lookup is the
  // Сотрудники tree.
  ASSERT_TRUE(Succeeded(w.grid()->buildLookupMenu(&menu)));
  ASSERT_TRUE(menu);
  QAction* shift = nullptr;
  QAction* petrov = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text() == "Смена А") shift = a;
    if (a->text() == "Петров П.П.") petrov = a;
  }
  // Смена А has a child, 21, so it is a submenu, while Петров has none and is a plain item at the
  // top level.
  ASSERT_TRUE(shift && shift->menu());
  ASSERT_TRUE(petrov);
  EXPECT_EQ(shift->menu()->actions().value(0)->text(), "Иванов И.И.");
  shift->menu()->actions().value(0)->trigger();
  // The submenu's first item, 21, fills who and who_name of id 2.
  EXPECT_EQ(cell("select concat(who, '/', who_name) from tw where id = 2"), "21/Иванов И.И.");

  // A staff row dropped from another grid becomes a new row with the drag source fields.
  ASSERT_TRUE(Succeeded(m->insertDropped({{"ID", 22}, {"text", "Петров П.П."}, {"owner", 1}})));
  EXPECT_EQ(cell("select count(*) from tw where who = 22 and who_name = 'Петров П.П.'"), "1");

  // A value the statement does not return changes nothing.
  EXPECT_TRUE(Succeeded(m->fillLookupGroup(1, m->modelColumnOfField("grp_name"), 999)));
  EXPECT_EQ(cell("select coalesce(grp, 'null') from tw where id = 2"), "null");
}

TEST_F(TableWindowTest, SortExportAndColumnLayoutWriteBack) {
  // The window is built on the heap because the test closes and deletes it part-way, which is when
  // the column layout is written back.
  auto* w = new Tform_block("Проверка", true);
  ASSERT_TRUE(w->fill());
  TDefTableModel* m = w->grid()->model();

  // A title click sorts by the column's field.
  const int nameCol = m->modelColumnOfField("name");
  w->grid()->horizontalHeader()->sectionClicked(nameCol);
  EXPECT_TRUE(m->statements().select.endsWith("\norder by name"));
  QStringList names;
  for (int r = 0; r < m->rowCount(); ++r) names << m->value(r, "name").toString();
  EXPECT_EQ(names, (QStringList{"Альфа", "Бета", "Гамма"}));

  // Export: titles in row 1, values from row 2 in grid order.
  QString file;
  ASSERT_TRUE(w->exportToExcel(&file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const auto cells = xlsxread::cells(f.readAll());
  EXPECT_EQ(cells.value("A1"), "Код");
  EXPECT_EQ(cells.value("B1"), "Имя");
  EXPECT_EQ(cells.value("B2"), "Альфа");
  EXPECT_EQ(cells.value("A2"), "2");
  EXPECT_EQ(cells.value("B4"), "Гамма");
  EXPECT_FALSE(cells.contains("A5"));
  QFile::remove(file);

  // The operator moves "Имя" first and widens it; closing writes order and width back.
  w->grid()->horizontalHeader()->moveSection(nameCol, 0);
  w->grid()->setColumnWidth(nameCol, 180);
  w->close();
  delete w;
  QFile def(m_dir.filePath("options/Проверка.txt"));
  ASSERT_TRUE(def.open(QIODevice::ReadOnly));
  const QStringList lines = cp1251::decode(def.readAll()).split("\r\n");
  ASSERT_GE(lines.size(), 10);
  EXPECT_EQ(lines[0], "| l | f |   180 | name | Имя | | t | Новая | | t | tw.name | | | | | | | | | |");
  EXPECT_EQ(lines[1], "| r | t |    60 | id | Код | | t | | clInfoBk | t | tw.id | | | | | | | | | |");
  EXPECT_TRUE(lines.contains("; remark between columns"));
  // Seven column lines take indexes 0 to 6, so the description that opened the file now follows
  // them at 7.
  EXPECT_EQ(lines.indexOf("Таблица для проверки окна."), 7);  // remarks follow every column line
}

TEST_F(TableWindowTest, PropertyWindowShowsOneRowOnPages) {
  Tform_block w("Проверка", true);
  ASSERT_TRUE(w.fill());
  TDefTableModel* m = w.grid()->model();
  // The property window opens on row 0 of the grid's model, which is id 1, named Бета.
  Tform_tabs props(m, 0);
  EXPECT_EQ(props.windowTitle(), "Свойства: Проверка");
  ASSERT_EQ(props.pages()->count(), 2);
  EXPECT_EQ(props.pages()->tabText(0), "Общие");
  EXPECT_EQ(props.pages()->tabText(1), "Связи");
  auto* id = props.findChild<QLineEdit*>("id");
  auto* name = props.findChild<QLineEdit*>("name");
  ASSERT_TRUE(id && name);
  EXPECT_TRUE(id->isReadOnly());
  EXPECT_FALSE(name->isReadOnly());
  EXPECT_EQ(name->text(), "Бета");
  EXPECT_FALSE(props.findChild<QLineEdit*>("floor"));  // not on the pages
  name->selectAll();
  QTest::keyClicks(name, "Beta-3");
  props.accept();  // closing posts the edit
  EXPECT_EQ(cell("select name from tw where id = 1"), "Beta-3");
}

// The property window steps through the rows of its window with the navigator.
TEST_F(TableWindowTest, PropertyWindowNavigator) {
  Tform_block w("Проверка", true);
  ASSERT_TRUE(w.fill());
  TDefTableModel* m = w.grid()->model();
  ASSERT_EQ(m->rowCount(), 3);
  Tform_tabs props(m, 0);
  // Finds a navigator action by object name among the window's child actions, or returns nullptr
  // when there is none.
  auto action = [&](const char* name) -> QAction* {
    for (QAction* a : props.findChildren<QAction*>())
      if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
  };
  struct Step { const char* action; int row; };
  // Starting from row 0: next goes to 1, last to 2, next stays at 2, prior goes to 1, first to 0,
  // and prior stays at 0, so both ends hold.
  const Step kSteps[] = {{"navNext", 1}, {"navLast", 2}, {"navNext", 2}, {"navPrior", 1}, {"navFirst", 0}, {"navPrior", 0}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.action);
    QAction* a = action(s.action);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_EQ(props.row(), s.row);
    EXPECT_EQ(props.findChild<QLineEdit*>("name")->text(), m->value(s.row, "name").toString());
  }
  // An edit is posted before the window moves on.
  QLineEdit* name = props.findChild<QLineEdit*>("name");
  name->selectAll();
  QTest::keyClicks(name, "Zeta");
  // The window is back on row 0, so the edit belongs to row 0's id, read from the model.
  action("navNext")->trigger();
  EXPECT_EQ(cell("select name from tw where id = " + m->value(0, "id").toString()), "Zeta");
}

// A colour cell of a table window carries its ellipsis button when selected; the button stores
// the chosen colour in the row.
TEST_F(TableWindowTest, ColourCellEllipsisStoresTheChosenColour) {
  // This definition is its own: BKCOLOR is tw.grp under another name, and the update writes it
  // back into grp.
  writeCp1251(m_dir.filePath("options/Цвет.txt"),
              "Цвета строк.\r\n"
              "| r | t |    60 | id | Код | | t | | | t | tw.id | | | | | | | | | |\r\n"
              "| l | f |   120 | name | Имя | | t | | | t | tw.name | | | | | | | | | |\r\n"
              "| r | f |    80 | BKCOLOR | Фон | | t | | | t | tw.grp as BKCOLOR | | | | | | | | | |\r\n"
              "#s from tw where (tw.id > 0)\r\n"
              "#r from tw where tw.id = :id\r\n"
              "#u update tw set name = :name, grp = :BKCOLOR where id = :id\r\n"
              "#t tw\r\n"
              "#o order by tw.id\r\n");
  Tform_block w("Цвет", true);
  ASSERT_TRUE(w.fill());
  TDefGrid* g = w.grid();
  // The window is given a size and shown so that visualRect and the mouse clicks below fall on
  // real geometry.
  w.resize(600, 300);
  w.show();
  const int col = g->model()->modelColumnOfField("BKCOLOR");
  ASSERT_GE(col, 0);
  QColor offered;
  // Stands in for the colour dialog: it records the colour it was offered and answers blue.
  g->colorChooser = [&](const QColor& start) {
    offered = start;
    return QColor(0, 0, 255);
  };
  const QModelIndex cellIndex = g->model()->index(0, col);
  g->setCurrentIndex(cellIndex);
  g->selectRow(0);
  const QRect r = g->visualRect(cellIndex);
  // A click on the cell's text does nothing; a click on its button picks the colour.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
  // Five pixels in from the left edge is on the text, so offered stays the default, invalid
  // QColor; three pixels inside the right edge hits the button.
  EXPECT_FALSE(offered.isValid());
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 3, r.center().y()));
  EXPECT_EQ(offered, QColor(Qt::white));  // no colour stored yet
  // 16711680 is 255 × 65536, so the blue of QColor(0, 0, 255) is stored in the third byte of the
  // integer.
  EXPECT_EQ(cell("select grp from tw where id = 1"), "16711680");
  (void)g->model()->refreshRowFromDatabase(0);
  CheckRendered(&w, "table-window-colour-cells.png", {"DBGrid1"});
}

TEST(InstalledDefinitions, EverySelectRunsOnTheSchema) {
  TestDatabase db("xqm6defs");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  const QDir options(QStringLiteral(GX_INSTALL_DIR "/options"));
  // There is one admin, and one operator whose rights are limited to objects linked to user 2 in
  // web_users_on_objs.
  const TQueryUser users[] = {TQueryUser{1, true, true, true, ""},
                              TQueryUser{2, false, false, false, " (obj.id in (select id_obj from web_users_on_objs where id_user=2)) "}};
  for (const QString& f : options.entryList({"*.txt"}, QDir::Files)) {
    for (const TQueryUser& u : users) {
      SCOPED_TRACE((f + (u.admin ? " admin" : " operator")).toStdString());
      TDefTableModel m(&db.conn());
      ASSERT_TRUE(Succeeded(m.load(options.path(), f.chopped(4), u)));
      // Gives :x and :user values so that selects using them can run; the admin gets a null user.
      m.setOpenerRow({{"x", 1}});
      m.setSelectParam("x", "2020-01-01 00:00:00");
      m.setSelectParam("user", u.admin ? QVariant() : QVariant(u.id));
      EXPECT_TRUE(Succeeded(m.open())) << m.statements().select.toStdString();
    }
  }
}

// "Отчеты" of a table window: the templates of reports/<caption>, hidden when there are none.
TEST_F(TableWindowTest, ReportsMenuFromTheWindowsFolder) {
  {
    // The first window lives in its own block and is destroyed before the reports folder exists,
    // so it sees no templates.
    Tform_block w("Проверка", true);
    ASSERT_TRUE(w.fill());
    auto* item = w.findChild<QAction*>("miReports");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isVisible());
  }
  QDir().mkpath(m_dir.filePath("reports/Проверка"));
  QFile f(m_dir.filePath("reports/Проверка/Строка.tbr"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<report><variable name=\"ds1_SQL\">select name from tw where (id = :id)</variable><query name=\"ds1\"/>"
          "<band type=\"data\" query=\"ds1\"><text>[name]</text></band></report>");
  f.close();
  Tform_block w("Проверка", true);
  ASSERT_TRUE(w.fill());
  auto* item = w.findChild<QAction*>("miReports");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isVisible());
  QStringList captions;
  // Captions come from the template file names without .tbr; separators are skipped.
  for (QAction* a : item->menu()->actions())
    if (!a->isSeparator()) captions << a->text();
  EXPECT_EQ(captions, QStringList({"Строка"}));
}
