/*
 * Exercises the tree window over the suser staff table. Each test gets a fresh test database and a
 * temporary program folder holding the staff definition, and the session points at both. The tests
 * cover the id offered for a new row and the Отчеты menu built from report templates. They also
 * cover the grid navigator, posted rows that rename nodes and recount children at once, and a new
 * node added with nothing selected.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "shared/reportui/reportdesigner.h"
#include "shared/reportui/reportpreview.h"
#include "shared/text/cp1251.h"
#include "tests/support/testdb.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/session.h"
#include "xqm6/app/treewindow.h"
#include "xqm6/core/deftablemodel.h"

namespace {

// This is the same staff definition the table window tests use: the grid lists the children of :x
// in order of text, leaving out a row that owns itself.
const char* const kStaff =
    "| r | t | 60 | id | Код | | t | | | t | suser.id | | | | | | | | | |\r\n"
    "| l | f | 200 | text | Ф.И.О. | | t | | | t | suser.text | | | | | | | | | |\r\n"
    "#s from suser where (suser.owner = :x) and (suser.owner <> suser.id)\r\n"
    "#t suser\r\n"
    "#o order by suser.text\r\n";

// Unlike the table window fixture, m_db is a member, so every test builds its own database.
class TreeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_db.ok()) << m_db.error().toStdString();
    QDir().mkpath(m_dir.filePath("options"));
    QFile f(m_dir.filePath("options/Пользователи.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cp1251::encode(QString::fromUtf8(kStaff)));
    f.close();
    TXqmSession& s = Session();
    s.appDir = m_dir.path();
    s.user = TXqmUser{};
    s.user.admin = true;
    ASSERT_TRUE(s.conn.MyConnectDB(m_db.params())) << s.conn.lastError().toStdString();
  }
  void TearDown() override { Session().conn.close(); }

  // Returns the table's next auto_increment value as the server reports it.
  qint64 counter() {
    return m_db.scalar("select auto_increment from information_schema.tables "
                       "where table_schema = database() and table_name = 'suser'");
  }

  TestDatabase m_db{"xqm6tree"};
  QTemporaryDir m_dir;
};

}  // namespace

// "Добавить" offers the same id the table windows give a new row: the counter routine's answer,
// which is the table's counter plus one, taken once.
TEST_F(TreeWindowTest, NewRowIdIsTheCounterPlusOne) {
  for (int start : {41, 500}) {
    SCOPED_TRACE(start);
    // MySQL does not set the counter below the largest existing id plus one, so the value read
    // back may exceed start; hence GE rather than EQ.
    ASSERT_TRUE(m_db.conn().exec(QStringLiteral("alter table suser auto_increment = %1").arg(start)));
    const qint64 seen = counter();
    ASSERT_GE(seen, start);
    // A fresh window is built for each start value, so each one reads the counter after the alter.
    Tform_spr w("Пользователи");
    ASSERT_TRUE(w.fill());
    EXPECT_EQ(w.suggestedId(), seen + 1);
  }
}

// "Отчеты" of the tree window: "Конструктор отчетов", then the templates of reports/<caption>, run
// with the integer fields of the grid's current row; while the check item is ticked an item opens
// the template in the designer instead.
TEST_F(TreeWindowTest, ReportsMenuRunsWithTheGridRow) {
  // These are two children of root 1, and ordering by text puts Иванов before Петров.
  ASSERT_TRUE(m_db.conn().exec("insert into suser (id, owner, text, xcount, picture, spassword) values "
                               "(10, 1, 'Иванов', 0, 22, '?'), (11, 1, 'Петров', 0, 22, '?')"));
  QDir().mkpath(m_dir.filePath("reports/Пользователи/Группы"));
  QFile f(m_dir.filePath("reports/Пользователи/Сотрудник.tbr"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<report><variable name=\"ds1_SQL\">select concat(text, ' #', id) as t from suser where (id = :id)</variable>"
          "<query name=\"ds1\"/><band type=\"data\" query=\"ds1\" height=\"6\"><text width=\"100\">[t]</text></band></report>");
  f.close();

  Tform_spr w("Пользователи");
  ASSERT_TRUE(w.fill());
  QMenu* reports = nullptr;
  for (QAction* a : w.menuBar()->actions())
    if (a->text() == "Отчеты") reports = a->menu();
  ASSERT_NE(reports, nullptr);
  QStringList captions;
  QAction* item = nullptr;
  for (QAction* a : reports->actions()) {
    captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    if (a->text() == "Сотрудник") item = a;
  }
  // The designer item comes first, then the Группы folder and the Сотрудник template, set apart by
  // separators as listed.
  EXPECT_EQ(captions, QStringList({"Конструктор отчетов", "-", "Группы", "-", "-", "Сотрудник"}));
  ASSERT_NE(item, nullptr);

  // Selecting root 1 fills the grid with its children 10 and 11.
  QTreeWidgetItem* all = w.findNode(1);
  ASSERT_NE(all, nullptr);
  w.tree()->setCurrentItem(all);
  ASSERT_EQ(w.grid()->model()->rowCount(), 2);
  w.grid()->setCurrentIndex(w.grid()->model()->index(1, 0));  // ordered by text: Петров

  struct Case {
    bool designer;
    const char* preview;  // texts of the preview, or nullptr: the designer opened instead
  };
  // With the designer unticked, the template runs with id 11 from the current row and gives Петров
  // #11. With it ticked, the designer opens and no preview appears.
  const Case kCases[] = {{false, "Петров #11"}, {true, nullptr}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.designer);
    w.findChild<QAction*>("miDesigner")->setChecked(c.designer);
    item->trigger();
    TReportPreview* preview = nullptr;
    TReportDesigner* designer = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<TReportPreview*>(top)) preview = p;
      if (auto* d = qobject_cast<TReportDesigner*>(top)) designer = d;
    }
    if (c.preview) {
      ASSERT_NE(preview, nullptr);
      EXPECT_EQ(designer, nullptr);
      ASSERT_EQ(preview->pages().size(), 1);
      EXPECT_EQ(preview->pages()[0].texts(), QStringList({c.preview}));
    } else {
      EXPECT_EQ(preview, nullptr);
      EXPECT_NE(designer, nullptr);
    }
    // Both windows are deleted so the next case does not find this case's window; deleting a null
    // pointer does nothing.
    delete preview;
    delete designer;
  }
}

namespace {

// The staff definition with its row statements, so that the grid can write a row.
void writeEditableStaff(const QString& optionsDir) {
  // Truncate replaces the definition SetUp wrote, and the added #r and #u lines let the grid
  // reread and write a row.
  QFile f(optionsDir + "/Пользователи.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(cp1251::encode(QString::fromUtf8(kStaff) +
                         QStringLiteral("#r from suser where suser.id = :id\r\n"
                                        "#u update suser set text = :text where id = :id\r\n")));
}

// Looks up a navigator action by object name, or returns nullptr when the window has none.
QAction* navAction(QWidget* w, const char* name) {
  for (QAction* a : w->findChildren<QAction*>())
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

}  // namespace

// The grid of the tree window has the navigator of the table windows; a row written in the grid
// renames its node and recounts the children at once, not only when the window closes.
TEST_F(TreeWindowTest, NavigatorAndPostedRowsRecountAtOnce) {
  writeEditableStaff(m_dir.filePath("options"));
  QStringList errors;
  // Errors are collected in this list, the test checks at its end that none were raised, and the
  // sink is reset before the test returns.
  SetErrorSink([&](const QString& e) { errors << e; });
  TDBConnection& c = m_db.conn();
  ASSERT_TRUE(c.exec("delete from suser"));
  // Id 20 starts with a stale xcount of 5 and root 1 with 0, though 1 has two children, 20 and 22,
  // and 20 has one, 21.
  ASSERT_TRUE(c.exec("insert into suser (id, owner, text, xcount, picture) values "
                     "(1, 1, 'Сотрудники', 0, 1), (20, 1, 'Смена А', 5, 1), (21, 20, 'Иванов И.И.', 0, 2), "
                     "(22, 1, 'Петров П.П.', 0, 2)"));
  Tform_spr w("Пользователи");
  ASSERT_TRUE(w.fill());
  ASSERT_EQ(w.tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w.tree()->topLevelItem(0);
  root->setExpanded(true);
  w.tree()->setCurrentItem(root);
  TDefTableModel* m = w.grid()->model();
  ASSERT_EQ(m->rowCount(), 2);

  struct Step { const char* action; int row; };
  // With two rows: last goes to 1, prior to 0, next to 1 and first to 0.
  const Step kSteps[] = {{"navLast", 1}, {"navPrior", 0}, {"navNext", 1}, {"navFirst", 0}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.action);
    QAction* a = navAction(&w, s.action);
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_EQ(w.grid()->currentRowIndex(), s.row);
  }

  // Which row holds id 20 depends on the sort by text, so the test looks it up rather than
  // assuming it.
  const int row = m->value(0, "id").toInt() == 20 ? 0 : 1;
  w.grid()->setCurrentIndex(m->index(row, 0));
  navAction(&w, "navEdit")->trigger();
  m->setValue(row, "text", QStringLiteral("Смена Б"));
  navAction(&w, "navPost")->trigger();
  EXPECT_EQ(m_db.scalar("select count(*) from suser where id = 20 and text = 'Смена Б'"), 1);
  // The node for 20 takes its new text from the posted row.
  QTreeWidgetItem* shift = w.findNode(20);
  ASSERT_NE(shift, nullptr);
  EXPECT_EQ(shift->text(0), QStringLiteral("Смена Б"));
  // The stale counts are right before the window closes.
  EXPECT_EQ(m_db.scalar("select xcount from suser where id = 1"), 2);
  EXPECT_EQ(m_db.scalar("select xcount from suser where id = 20"), 1);
  // The root keeps its expand indicator because it still has children.
  EXPECT_EQ(root->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  SetErrorSink({});
}

// "Добавить" with no node selected makes the new row a root of its own.
TEST_F(TreeWindowTest, NewNodeWithoutASelectionIsARoot) {
  QStringList errors;
  SetErrorSink([&](const QString& e) { errors << e; });
  TDBConnection& c = m_db.conn();
  ASSERT_TRUE(c.exec("delete from suser"));
  ASSERT_TRUE(c.exec("insert into suser (id, owner, text, xcount, picture) values (1, 1, 'Сотрудники', 0, 1)"));
  Tform_spr w("Пользователи");
  ASSERT_TRUE(w.fill());
  // Clears the current item so addChild has no parent node to use.
  w.tree()->setCurrentItem(nullptr);
  ASSERT_EQ(w.tree()->currentItem(), nullptr);
  ASSERT_TRUE(w.addChild(77));
  // With no parent, the new row owns itself, with owner equal to its id 77, just as root 1 does.
  EXPECT_EQ(m_db.scalar("select owner from suser where id = 77"), 77);
  EXPECT_EQ(w.tree()->topLevelItemCount(), 2);
  QTreeWidgetItem* added = w.findNode(77);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->parent(), nullptr);
  EXPECT_EQ(added->text(0), QStringLiteral("Новый"));
  EXPECT_EQ(w.tree()->currentItem(), added);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  SetErrorSink({});
}
