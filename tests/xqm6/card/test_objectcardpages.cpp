#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "tests/support/qtprint.h"
#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/card/cardfieldspage.h"
#include "xqm6/card/cardpicture.h"
#include "xqm6/card/childtabs.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/card/partitionstab.h"
#include "xqm6/card/scheduletab.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/objects/armschedulerecord.h"
#include "xqm6/widgets/celldelegate.h"
#include "xqm6/widgets/defgrid.h"

namespace {

TestDatabase* db = nullptr;

class ObjectCardPagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6card"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    for (const char* t : {"zon", "zone", "razdel", "ppl", "mgr_on_obj", "pgr_on_obj", "mgr", "pgr", "arm_schedules", "cmdout"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(c.exec("delete from obj where id in (5, 6)"));
    // Object 5's picture path points at no file, which the Pictures test relies on.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, s2, s35, dts, branch, ts) values "
                       "(5, 'Склад', 'Тверь', '/nonexistent/plan.png', 'Р1', 'В1', 'Т1'), (6, 'Офис', 'Москва', null, '', '', '')"));
    // Each dictionary row carries an id_pic, which is copied into the link row when the group is
    // added to an object.
    ASSERT_TRUE(c.exec("insert into mgr (id, mgr, id_pic) values (3, 'Монтажники Север', 4), (4, 'Юг', 5)"));
    ASSERT_TRUE(c.exec("insert into pgr (id, pgr, id_pic) values (7, 'ГБР-1', 2)"));
    const QDir src(QStringLiteral(GX_INSTALL_DIR "/options"));
    // The card reads and writes options in this temporary copy, never in the installed directory.
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), m_options.filePath(f));
    messages.clear();
    questions.clear();
  }

  TCardContext context(int mode, bool readOnly) {
    TCardContext ctx;
    ctx.conn = &db->conn();
    ctx.optionsDir = m_options.path();
    ctx.socMode = mode;
    ctx.readOnly = readOnly;
    ctx.recoverAlarm = true;
    ctx.message = [this](QMessageBox::Icon, const QString& t) { messages << t; };
    // Every question is recorded and answered yes, so confirmations never block and the test can
    // assert which ones were asked.
    ctx.ask = [this](const QString& q) {
      questions << q;
      return true;
    };
    return ctx;
  }
  QString text(const QString& sql) {
    TIterator it = db->conn().select(sql);
    return it.next() ? it.getString(0) : QString("<none>");
  }

  QTemporaryDir m_options;
  QStringList messages;
  QStringList questions;
};

}  // namespace

TEST_F(ObjectCardPagesTest, FullRoundOfEditingEachTabKindAndSaving) {
  TCardContext ctx = context(0, false);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  QStringList tabs;
  for (int i = 0; i < pc.count(); ++i) tabs << pc.tabText(i);
  // In mode 0 the first tab is the object page.
  EXPECT_EQ(tabs, (QStringList{"Объект", "Журнал", "Зоны", "Разделы", "Расписание", "Ответственные лица", "Монтажные группы",
                               "Мобильные группы", "Стрелец-Мониторинг"}));

  // The object row.
  auto* name = pages.objectPage()->findChild<QLineEdit*>("ed_obj");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Склад");
  name->setText("Склад №2");
  // setText does not emit textEdited, which only user typing raises, so the signal is sent by hand
  // for the page to see the change.
  emit name->textEdited(name->text());
  auto* city = pages.objectPage()->findChild<QComboBox*>("ed_s2");
  ASSERT_NE(city, nullptr);
  // The city box offers the distinct values already in the column, so Москва from object 6 is
  // among them.
  EXPECT_GE(city->findText("Москва"), 0);  // values already used in the column
  city->setCurrentText("Псков");
  auto* memo = pages.objectPage()->findChild<QPlainTextEdit*>("ed_s8");
  memo->setPlainText("через двор");

  // Each child tab kind: a numbered new row.
  ASSERT_TRUE(pages.zones()->add(false));
  ASSERT_TRUE(pages.zones()->add(false));
  ASSERT_TRUE(pages.persons()->add(false));
  ASSERT_TRUE(pages.partitions()->add(false));
  // Passing true asks before adding; only the two group adds asked, as the recorded questions
  // show.
  ASSERT_TRUE(pages.installers()->add(true));
  ASSERT_TRUE(pages.mobileGroups()->add(true));
  EXPECT_EQ(questions, (QStringList{"Добавить монтажную группу?", "Добавить мобильную группу?"}));
  EXPECT_TRUE(pages.zones()->deleteButton()->isEnabled());

  // An edit in a grid is posted by the save.
  TDefTableModel* zm = pages.zones()->model();
  ASSERT_EQ(zm->rowCount(), 2);
  // The zone edit stays in the model until the card is saved.
  ASSERT_TRUE(zm->setData(zm->index(0, zm->modelColumnOfField("s1")), "датчик у двери"));

  // A schedule, chosen for the partition.
  ASSERT_TRUE(pages.schedules()->add());
  pages.schedules()->selected()->name = "Будни";
  pages.schedules()->selected()->mode = 3;
  // The schedule is saved before the partition offers it; the box then holds one other entry plus
  // this schedule, so index 1 picks it.
  ASSERT_TRUE(pages.schedules()->save());
  QComboBox* sched = pages.partitions()->scheduleBox();
  ASSERT_EQ(sched->count(), 2);
  ASSERT_TRUE(pages.partitions()->chooseSchedule(1));

  // Save posts every tab and the object row, and any refusal would show up in the recorded
  // messages.
  ASSERT_TRUE(pages.save()) << messages.join("\n").toStdString();
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

  struct Case {
    const char* sql;
    const char* want;
  };
  // New zones, keys and partitions are numbered from 1 with default names, d2 gets a value on
  // save, and a new partition has no state. Each group link copies its dictionary's id_pic: 4 for
  // installer group 3 and 2 for mobile group 7.
  const Case kCases[] = {
      {"select concat(obj, '|', s2, '|', s8) from obj where id = 5", "Склад №2|Псков|через двор"},
      {"select d2 is not null from obj where id = 5", "1"},
      {"select group_concat(concat(id_key, ':', zon, ':', coalesce(s1, '')) order by id_key) from zon where id_obj = 5",
       "1:Зона охраны № 1:датчик у двери,2:Зона охраны № 2:"},
      {"select concat(id_key, ':', ppl) from ppl where id_obj = 5", "1:Ключ № 1 (ФИО не указано)"},
      {"select concat(n, ':', razdel, ':', coalesce(state, 'null')) from razdel where id_obj = 5", "1:Раздел № 1:null"},
      {"select concat(id_mgr, ':', id_pic) from mgr_on_obj where id_obj = 5", "3:4"},
      {"select concat(id_pgr, ':', id_pic) from pgr_on_obj where id_obj = 5", "7:2"},
      {"select s.name from razdel r join arm_schedules s on s.id = r.schedule_id where r.id_obj = 5", "Будни"},
      {"select mode from arm_schedules where object_id = 5", "3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(text(c.sql), c.want);
  }
  // The group's name comes with its row; the partition shows its schedule.
  EXPECT_EQ(pages.installers()->model()->value(0, "mgr").toString(), "Монтажники Север");
  EXPECT_EQ(pages.partitions()->model()->value(0, "schedule_name").toString(), "Будни");
}

TEST_F(ObjectCardPagesTest, DuplicatePartitionIsRefusedInWordsAndTheGridStaysUsable) {
  TCardContext ctx = context(0, false);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  TCardPartitionsTab* t = pages.partitions();
  ASSERT_TRUE(t->add(false));
  ASSERT_TRUE(t->add(false));
  TDefTableModel* m = t->model();
  ASSERT_EQ(m->rowCount(), 2);
  // Setting row 1's number to 1 duplicates row 0's number, so the post must fail.
  ASSERT_TRUE(m->setData(m->index(1, m->modelColumnOfField("n")), 1));
  EXPECT_FALSE(t->post());
  EXPECT_EQ(messages, QStringList{QString::fromUtf8(kDuplicatePartition)});
  EXPECT_EQ(m->editingRow(), -1);
  // The refused edit is cancelled rather than left pending, so row 1 keeps 2 and the next add
  // numbers itself 3.
  EXPECT_EQ(m->value(1, "n").toInt(), 2);  // the edit was cancelled
  ASSERT_TRUE(t->add(false));               // and the grid goes on
  EXPECT_EQ(text("select group_concat(n order by n) from razdel where id_obj = 5"), "1,2,3");
}

TEST_F(ObjectCardPagesTest, DeletingAPartitionRemovesItsZoneStates) {
  ASSERT_TRUE(db->conn().exec("insert into razdel (id_obj, n, razdel) values (5, 1, 'a'), (5, 2, 'b')"));
  // Partition 1 owns two zone rows; the row with n_razdel 2 must survive the delete.
  ASSERT_TRUE(db->conn().exec("insert into zone (id_obj, n_razdel, n) values (5, 1, 1), (5, 1, 2), (5, 2, 1)"));
  TCardContext ctx = context(0, false);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  TCardPartitionsTab* t = pages.partitions();
  t->grid()->setCurrentIndex(t->model()->index(0, 0));
  // remove(true) asks first, and the recorded question proves it; the rows of partition 1 then go
  // from both tables.
  ASSERT_TRUE(t->remove(true));
  EXPECT_EQ(questions, QStringList{"Удалить раздел?"});
  EXPECT_EQ(text("select group_concat(n_razdel) from zone where id_obj = 5"), "2");
  EXPECT_EQ(text("select group_concat(n) from razdel where id_obj = 5"), "2");
  // remove(false) deletes without asking, and with no partition left the delete button is
  // disabled.
  ASSERT_TRUE(t->remove(false));
  EXPECT_FALSE(t->deleteButton()->isEnabled());
}

TEST_F(ObjectCardPagesTest, GroupsNeedTheirDictionary) {
  ASSERT_TRUE(db->conn().exec("delete from pgr"));
  TCardContext ctx = context(0, false);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  // With the mobile group dictionary empty, adding is refused with a message and no link row is
  // written.
  EXPECT_FALSE(pages.mobileGroups()->add(false));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Список мобильных групп не определен."));
  EXPECT_EQ(text("select count(*) from pgr_on_obj"), "0");
}

TEST_F(ObjectCardPagesTest, ReadOnlyCardHasNoAddOrDeleteAndNoEditableBoxes) {
  ASSERT_TRUE(db->conn().exec("insert into zon (id_obj, id_key, zon) values (5, 1, 'Дверь')"));
  TCardContext ctx = context(0, true);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  // Every child tab, whatever its kind, hides add and delete, blocks grid editing and refuses add.
  for (TCardChildTab* t : pages.childTabs()) {
    SCOPED_TRACE(t->objectName().toStdString());
    EXPECT_TRUE(t->addButton()->isHidden());
    EXPECT_TRUE(t->deleteButton()->isHidden());
    EXPECT_EQ(t->grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(t->add(false));
  }
  EXPECT_TRUE(pages.objectPage()->findChild<QLineEdit*>("ed_obj")->isReadOnly());
  EXPECT_FALSE(pages.objectPage()->findChild<QComboBox*>("ed_s2")->isEnabled());
  EXPECT_TRUE(pages.objectPage()->findChild<QPlainTextEdit*>("ed_s8")->isReadOnly());
  EXPECT_FALSE(pages.schedules()->findChild<QPushButton*>("btnScheduleAdd")->isEnabled());
  EXPECT_FALSE(pages.manualRestoreButton()->isEnabled());
  EXPECT_FALSE(pages.schedules()->add());
  // The refused adds left the one zone inserted before loading untouched.
  EXPECT_EQ(text("select count(*) from zon where id_obj = 5"), "1");
}

TEST_F(ObjectCardPagesTest, Pictures) {
  TCardContext ctx = context(0, false);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  // A stored path that no longer exists: the label, no error.
  EXPECT_FALSE(pages.picture()->missingLabel()->isHidden());
  EXPECT_EQ(pages.picture()->missingLabel()->text(), "Карта проезда отсутствует");
  EXPECT_TRUE(messages.isEmpty());

  QTemporaryDir dir;
  const QString png = dir.filePath("plan.png");
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(Qt::blue);
  ASSERT_TRUE(img.save(png));
  QFile::copy(png, dir.filePath("icon.ico"));
  QFile broken(dir.filePath("broken.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();

  // The .ico copy holds valid PNG data yet is refused, so this refusal does not come from the
  // contents; the .jpg with junk content instead gets the load error naming its path.
  EXPECT_FALSE(pages.picture()->choose(dir.filePath("icon.ico")));
  EXPECT_EQ(messages.value(0), "Неподдерживаемый формат изображения");
  EXPECT_FALSE(pages.picture()->choose(dir.filePath("broken.jpg")));
  EXPECT_TRUE(messages.value(1).startsWith("Ошибка загрузки '" + dir.filePath("broken.jpg") + "': "));
  ASSERT_TRUE(pages.picture()->choose(png));
  EXPECT_TRUE(pages.picture()->hasPicture());
  // The chosen file's path is what is stored in s35, and clearing the picture stores null.
  ASSERT_TRUE(pages.save());
  EXPECT_EQ(text("select s35 from obj where id = 5"), png);
  pages.picture()->clear();
  ASSERT_TRUE(pages.save());
  EXPECT_EQ(text("select coalesce(s35, 'null') from obj where id = 5"), "null");
}

TEST_F(ObjectCardPagesTest, BirthDateAndSubstationChecks) {
  struct Case {
    const char* what;
    int mode;
    QString date;
    QString ts;
    bool saved;
    QString message;
    QString stored;
  };
  const QString bad = "Пожалуйста, убедитесь в корректности введенной даты.";
  // Each case resets the date and the ТП field first. Invalid or half-typed dates refuse the save
  // with one message and leave the old value, while a blank date stores null.
  const Case kCases[] = {
      {"blank clears", 1, "", "Т1", true, "", "null"},
      {"valid date", 1, "05.03.1950", "Т1", true, "", "1950-03-05 00:00:00"},
      {"no such day", 1, "31.02.2020", "Т1", false, bad, "unchanged"},
      {"half typed", 1, "12.0", "Т1", false, bad, "unchanged"},
      {"substation without ТП", 2, "", "  ", false, QString::fromUtf8(kSubstationFieldsEmpty), "unchanged"},
      {"substation complete", 2, "01.01.2001", "Т9", true, "", "2001-01-01 00:00:00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(db->conn().exec("update obj set d3 = '1999-09-09 00:00:00', ts = 'Т1' where id = 5"));
    messages.clear();
    TCardContext ctx = context(c.mode, false);
    QTabWidget pc;
    TObjectCardPages pages(&ctx, &pc, false);
    ASSERT_TRUE(pages.load(5));
    // Modes 1 and 2 label the first tab Клиент.
    EXPECT_EQ(pc.tabText(0), "Клиент");
    auto* date = pages.objectPage()->findChild<QLineEdit*>("ed_d3");
    ASSERT_NE(date, nullptr);
    // The stored date is shown as day.month.year.
    EXPECT_EQ(date->text(), "09.09.1999");
    date->setText(c.date);
    // In mode 2, a ТП field holding only spaces counts as empty and blocks the save.
    if (c.mode == 2) {
      auto* ts = pages.objectPage()->findChild<QLineEdit*>("ed_ts");
      ts->setText(c.ts);
      // As with the name field, the signal is emitted by hand so that the edit counts.
      emit ts->textEdited(c.ts);
    }
    EXPECT_EQ(pages.save(), c.saved);
    // value(0) yields an empty string when nothing was reported, which matches the cases that
    // expect no message.
    EXPECT_EQ(messages.value(0), c.message);
    const QString stored = text("select coalesce(d3, 'null') from obj where id = 5");
    EXPECT_EQ(stored, c.stored == "unchanged" ? "1999-09-09 00:00:00" : c.stored);
  }
}

TEST_F(ObjectCardPagesTest, ClientTabsAndManualRestore) {
  ASSERT_TRUE(db->conn().exec("insert into razdel (id_obj, n, razdel) values (5, 1, 'a'), (5, 4, 'b')"));
  ASSERT_TRUE(db->conn().exec("update obj set s23 = 'Поликлиника №3', s33 = 'аспирин' where id = 5"));
  TCardContext ctx = context(1, false);
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  QStringList tabs;
  for (int i = 0; i < pc.count(); ++i) tabs << pc.tabText(i);
  // Mode 1 replaces the two group tabs with reference and medical data pages.
  EXPECT_EQ(tabs, (QStringList{"Клиент", "Журнал", "Зоны", "Разделы", "Расписание", "Ответственные лица", "Справочные данные",
                               "Медицинские данные", "Стрелец-Мониторинг"}));
  EXPECT_EQ(pages.referencePage()->findChild<QLineEdit*>("ed_s23")->text(), "Поликлиника №3");
  EXPECT_EQ(pages.medicalPage()->findChild<QPlainTextEdit*>("ed_s33")->toPlainText(), "аспирин");
  EXPECT_EQ(pages.objectPage()->findChild<QLineEdit*>("ed_s16"), nullptr);  // no SIM cards for clients
  // After the question, one command row is written per partition, with the partition number in i1
  // (here 1 and 4) and a cdate 890 to 900 seconds after now.
  ASSERT_TRUE(pages.manualRestoreAll(true));
  EXPECT_EQ(questions, QStringList{"Вы подтверждаете ручное восстановление всех тревог данного клиента?"});
  EXPECT_EQ(text("select group_concat(concat(cmd, ':', i1, ':', timestampdiff(second, now(), cdate) between 890 and 900) "
                 "order by i1) from cmdout where id_obj = 5"),
            "5:1:1,5:4:1");
}

TEST_F(ObjectCardPagesTest, PartitionStatesInTheMapColours) {
  ASSERT_TRUE(db->conn().exec("insert into razdel (id_obj, n, razdel, state) values "
                              "(5, 1, 'a', 1), (5, 2, 'b', 2), (5, 3, 'c', 3), (5, 4, 'd', 4), (5, 5, 'e', 7), (5, 6, 'f', null)"));
  TCardContext ctx = context(0, false);
  // The operator's colour at index 1 replaces the default, and the alarm row below is expected to
  // be drawn in it.
  ctx.colors[1] = 0x0000FF;  // an alarm colour of the operator's own
  QTabWidget pc;
  TObjectCardPages pages(&ctx, &pc, false);
  ASSERT_TRUE(pages.load(5));
  // The partitions tab must be current and the widget shown for its refresh timer to run and for
  // the grid to lay out.
  pc.setCurrentWidget(pages.partitions());
  pc.resize(1000, 600);
  pc.show();
  TCardPartitionsTab* t = pages.partitions();
  EXPECT_TRUE(t->refreshTimer()->isActive());
  TDefGrid* g = t->grid();
  // Clearing the current index and the selection keeps the highlight from covering the colours
  // sampled below.
  g->setCurrentIndex(QModelIndex());
  g->clearSelection();
  const int col = t->model()->modelColumnOfField("named_state");
  ASSERT_GE(col, 0);
  const QImage img = g->viewport()->grab().toImage();
  struct Case {
    int row;
    QString text;
    QColor colour;
  };
  const Case kCases[] = {
      {0, "Снят с охраны", WindowsColor(0xC0DCC0)}, {1, "Тревога", WindowsColor(0x0000FF)},
      {2, "Под охраной", WindowsColor(0xF0CAA6)},   {3, "Не обслуживается", WindowsColor(0x9DFFFF)},
      {4, "Нет событий", WindowsColor(0x808080)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(t->model()->value(c.row, "named_state").toString(), c.text);
    const QRect r = g->visualRect(t->model()->index(c.row, col));
    // The pixel is taken 3 pixels inside the cell's right edge, at mid height.
    EXPECT_EQ(img.pixelColor(r.right() - 3, r.center().y()), c.colour);
  }
  // The row with a null state must not be drawn in the colour used for state 7.
  const QRect plain = g->visualRect(t->model()->index(5, col));
  EXPECT_NE(img.pixelColor(plain.right() - 3, plain.center().y()), WindowsColor(0x808080));
  pc.setCurrentIndex(0);
  // Switching to another tab stops the refresh timer.
  EXPECT_FALSE(t->refreshTimer()->isActive());
}
