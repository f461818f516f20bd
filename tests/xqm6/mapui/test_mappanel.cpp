// The tab "Карта объектов" on real widgets over a real database: the lists, the latest-event box
// of the selected square, the pop-up commands with their question, and the colour dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>

#include "shared/ini/inifile.h"
#include "tests/support/testdb.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/mapui/mapcolorsdialog.h"
#include "xqm6/mapui/mapmodel.h"
#include "xqm6/mapui/mappanel.h"

namespace {

// Each test gets a "mappanel" database with two objects. 201 is armed. 202 is disarmed and has
// partition 1 (Зал, disarmed) and partition 2 (armed), plus one archived event on partition 1. The
// env callbacks record errors and questions, and confirm answers with the value of answer.
class MapPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MySQLMode = true; }
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    for (const char* sql : {
             "insert into obj (id, obj, online, s30, d5) values (201, 'Аптека', 1, 'VST 10.000.007', now()), "
             "(202, 'Склад', 1, 'VST 10.000.007', now())",
             "insert into object_last_state (id_obj, state) values (201, 3), (202, 1)",
             "insert into razdel (id_obj, n, razdel, state) values (202, 1, 'Зал', 1), (202, 2, 'Склад', 3)",
             "insert into arc (id_sgn, id_obj, id_mes, sdate, razdel, zona) values (77, 202, 6021, '2026-12-03 08:09:10', 1, 2)",
         })
      ASSERT_TRUE(db.conn().exec(QString::fromUtf8(sql))) << sql << db.conn().lastError().toStdString();
    // env.conn points at the db member, so a panel built from env must not outlive the fixture.
    env.conn = &db.conn();
    env.user.can_see_all_obj = true;
    env.user.ctrl = true;
    env.user.recover_alarm = true;
    // Errors are collected instead of shown, and each test checks the list is empty after the
    // steps that should succeed.
    env.error = [this](const QString& e) { errors << e; };
    // Every question is recorded, including declined ones, which is why two questions appear after
    // two triggers.
    env.confirm = [this](const QString& q) {
      questions << q;
      return answer;
    };
  }
  // Searches the view's model row by row for a matching object id and partition. Object rows are
  // found with partition -1. Returns -1 when no row matches.
  int rowOf(QListView* v, int objectId, int partition) {
    for (int r = 0; r < v->model()->rowCount(); ++r) {
      const QModelIndex i = v->model()->index(r, 0);
      if (i.data(TObjectMapModel::ObjectIdRole).toInt() == objectId &&
          i.data(TObjectMapModel::PartitionRole).toInt() == partition)
        return r;
    }
    return -1;
  }
  // Returns the first action whose caption matches exactly, or nullptr. Callers that trigger the
  // action straight away rely on the caption existing.
  QAction* actionOf(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  TestDatabase db{"mappanel"};
  TMapEnv env;
  QStringList errors, questions;
  bool answer = true;
};

TEST_F(MapPanelTest, ListsLatestEventAndCommands) {
  TObjectMapPanel panel(env);
  panel.resize(800, 500);
  panel.show();  // the first show reads the map
  ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  // The list also holds any objects the test database already had, apart from ids up to 0 and
  // 9999, hence the count query.
  EXPECT_EQ(panel.objectsView()->model()->rowCount(), 2 + db.scalar("select count(*) from obj where id > 0 and id <> 9999 and id not in (201, 202)"));
  const int pharmacy = rowOf(panel.objectsView(), 201, -1);
  ASSERT_GE(pharmacy, 0);
  const QModelIndex pi = panel.objectsView()->model()->index(pharmacy, 0);
  // The display text is the object id padded to four digits, followed by the name.
  EXPECT_EQ(pi.data(Qt::DisplayRole).toString(), "0201 Аптека");
  // The armed colour is the default palette entry, stored as a Windows 0x00BBGGRR value and
  // converted with WindowsColor.
  EXPECT_EQ(pi.data(TObjectMapModel::ColorRole).value<QColor>(), WindowsColor(DefaultMapColors()[kMapArmed]));
  EXPECT_FALSE(panel.objectEventBox()->isEnabled()) << "nothing selected";

  // A partition with an archived event: the box shows it.
  panel.setCurrentIndex(1);
  const int hall = rowOf(panel.partitionsView(), 202, 1);
  ASSERT_GE(hall, 0);
  panel.partitionsView()->setCurrentIndex(panel.partitionsView()->model()->index(hall, 0));
  EXPECT_TRUE(panel.partitionEventBox()->isEnabled());
  // Only the start and end are checked, because the message text of 6021 comes from whatever the
  // test database already holds.
  EXPECT_TRUE(panel.partitionEventBox()->text().startsWith("03.12.2026 08:09:10 [0202] ")) << panel.partitionEventBox()->text().toStdString();
  EXPECT_TRUE(panel.partitionEventBox()->text().endsWith("(раздел: 1, зона 2)"));

  // Partition 1 is disarmed: arming is offered, disarming is not; the answer "No" writes nothing.
  std::unique_ptr<QMenu> menu(panel.menuFor(true, hall));
  ASSERT_TRUE(menu);
  QAction* arm = actionOf(menu.get(), "Взять под охрану");
  QAction* disarm = actionOf(menu.get(), "Снять с охраны");
  ASSERT_TRUE(arm && disarm);
  EXPECT_TRUE(arm->isEnabled());
  EXPECT_FALSE(disarm->isEnabled());
  EXPECT_FALSE(actionOf(menu.get(), "Ручное восстановление по тревоге")->isEnabled());
  // The first trigger is declined: the question is recorded but nothing reaches cmdout.
  answer = false;
  arm->trigger();
  EXPECT_EQ(db.scalar("select count(*) from cmdout"), 0);
  answer = true;
  arm->trigger();
  ASSERT_EQ(questions.size(), 2);
  // The question names the partition number and name, then the object number and name.
  EXPECT_EQ(questions.last(), "Вы подтверждаете удаленное взятие под охрану раздела №1 (Зал) объекта №202 (Склад)?");
  EXPECT_EQ(db.scalar("select count(*) from cmdout where id_obj = 202 and cmd = 3 and i1 = 1"), 1);

  // The whole object: every partition 1-98.
  panel.setCurrentIndex(0);
  // false selects the objects list. Disarming the whole object queues cmd 1 once for each of
  // partitions 1 and 2.
  std::unique_ptr<QMenu> objectMenu(panel.menuFor(false, rowOf(panel.objectsView(), 202, -1)));
  actionOf(objectMenu.get(), "Снять с охраны")->trigger();
  EXPECT_EQ(db.scalar("select count(*) from cmdout where id_obj = 202 and cmd = 1 and i1 in (1, 2)"), 2);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  // A new object appears at the next refresh; the selection stays on its item.
  panel.objectsView()->setCurrentIndex(panel.objectsView()->model()->index(rowOf(panel.objectsView(), 202, -1), 0));
  // The new object has only an id and a name.
  ASSERT_TRUE(db.conn().exec("insert into obj (id, obj) values (150, 'Новый')"));
  panel.refresh();
  EXPECT_GE(rowOf(panel.objectsView(), 150, -1), 0);
  // The selection is kept by object id rather than by row, so it still points at 202 after object
  // 150 is added.
  EXPECT_EQ(panel.objectsView()->currentIndex().data(TObjectMapModel::ObjectIdRole).toInt(), 202);
}

TEST_F(MapPanelTest, ColourDialogWritesConfig) {
  QTemporaryDir dir;
  const QString config = dir.filePath("Config.ini");
  // The dialog starts from the default palette, and setColor changes entry 1 only.
  TformAColors dialog(DefaultMapColors());
  dialog.setColor(1, 0x0000FF);
  ASSERT_TRUE(WriteMapColors(config, dialog.colors(), nullptr));
  TIniFile ini(config);
  EXPECT_EQ(ini.ReadInteger("Colors", "c1", -1), 0x0000FF);
  // c0 still holds its default value.
  EXPECT_EQ(ini.ReadInteger("Colors", "c0", -1), 0xF0CAA6);
  // The palette has nine entries, c0 to c8, and -1 marks a key that is missing from the file.
  int configured[9];
  for (int i = 0; i < 9; ++i) configured[i] = ini.ReadInteger("Colors", QStringLiteral("c%1").arg(i), -1);
  // MapColorsFrom turns the values read back into a palette, which closes the write–read cycle.
  EXPECT_EQ(MapColorsFrom(configured)[1], 0x0000FF);
  EXPECT_EQ(WindowsColor(0x0000FF), QColor(255, 0, 0)) << "Windows colours are 0x00BBGGRR";
}

}  // namespace
