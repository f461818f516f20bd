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
#include "xqm6/app/session.h"
#include "xqm6/app/treewindow.h"

namespace {

const char* const kStaff =
    "| r | t | 60 | id | Код | | t | | | t | suser.id | | | | | | | | | |\r\n"
    "| l | f | 200 | text | Ф.И.О. | | t | | | t | suser.text | | | | | | | | | |\r\n"
    "#s from suser where (suser.owner = :x) and (suser.owner <> suser.id)\r\n"
    "#t suser\r\n"
    "#o order by suser.text\r\n";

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
    ASSERT_TRUE(m_db.conn().exec(QStringLiteral("alter table suser auto_increment = %1").arg(start)));
    const qint64 seen = counter();
    ASSERT_GE(seen, start);
    Tform_spr w("Пользователи");
    ASSERT_TRUE(w.fill());
    EXPECT_EQ(w.suggestedId(), seen + 1);
  }
}

// "Отчеты" of the tree window: "Конструктор отчетов", then the templates of reports/<caption>, run
// with the integer fields of the grid's current row; while the check item is ticked an item opens
// the template in the designer instead.
TEST_F(TreeWindowTest, ReportsMenuRunsWithTheGridRow) {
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
  EXPECT_EQ(captions, QStringList({"Конструктор отчетов", "-", "Группы", "-", "-", "Сотрудник"}));
  ASSERT_NE(item, nullptr);

  QTreeWidgetItem* all = w.findNode(1);
  ASSERT_NE(all, nullptr);
  w.tree()->setCurrentItem(all);
  ASSERT_EQ(w.grid()->model()->rowCount(), 2);
  w.grid()->setCurrentIndex(w.grid()->model()->index(1, 0));  // ordered by text: Петров

  struct Case {
    bool designer;
    const char* preview;  // texts of the preview, or nullptr: the designer opened instead
  };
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
    delete preview;
    delete designer;
  }
}
