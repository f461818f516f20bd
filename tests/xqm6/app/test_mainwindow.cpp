/*
 * Runs the console's main window end to end over one test database shared by the whole suite. Each
 * test gets a fresh temporary application folder with copies of the installed options and update
 * scripts and a Config.ini pointing at that database. The test then logs in through the password
 * dialog and checks menus, wording, feed grids, settings, reminders and layout persistence. Errors
 * the application reports go into m_errors through SetErrorSink, and most tests end by requiring
 * it to be empty. TearDown destroys the window before the login dialog, closes the session
 * connection and resets the error sink and mode.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>

#include "shared/ini/inifile.h"
#include "tests/support/rendercheck.h"
#include "tests/support/resultcheck.h"
#include "tests/xqm6/journalui/viewcheck.h"
#include "tests/support/testdb.h"
#include <QTableWidget>
#include "xqm6/app/dbsetdialog.h"
#include "xqm6/app/dutyaccountswindow.h"
#include "xqm6/app/objectlistwindow.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/mainwindow.h"
#include "xqm6/app/passworddialog.h"
#include "xqm6/app/session.h"
#include "xqm6/app/setupdialog.h"
#include <QCheckBox>
#include <QLabel>
#include <QSoundEffect>
#include "xqm6/core/deftablemodel.h"
#include "xqm6/core/socmode.h"
#include "xqm6/feedui/feedpanel.h"
#include "xqm6/feedui/objcard.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/journalui/journaltab.h"
#include "xqm6/journalui/remindersound.h"
#include "xqm6/journalui/remindersview.h"
#include "xqm6/widgets/defgrid.h"

namespace {

// Copies only top-level files; subfolders are skipped, and copy failures, such as a file already
// present, are ignored.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& f : QDir(from).entryList(QDir::Files)) QFile::copy(from + "/" + f, to + "/" + f);
}

// The console in a folder of its own over a database of its own; errors are collected, not shown.
class MainWindowTest : public ::testing::Test {
 protected:
  // Test mode keeps QStandardPaths out of the user's real folders, and GX_NO_KEYRING is set before
  // any window exists. The database is made once, so rows inserted by one test remain for the
  // later ones.
  static void SetUpTestSuite() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("GX_NO_KEYRING", "1");
    s_db = new TestDatabase("xqm6main");
  }
  static void TearDownTestSuite() {
    delete s_db;
    s_db = nullptr;
  }

  // Asserting here stops each test before it runs when the database could not be created.
  void SetUp() override {
    ASSERT_TRUE(s_db->ok()) << s_db->error().toStdString();
    copyFolder(GX_INSTALL_DIR "/options", m_dir.filePath("options"));
    copyFolder(GX_INSTALL_DIR "/UpdateScript", m_dir.filePath("UpdateScript"));
    const TDBParams p = s_db->params();
    // The Login section hands the console the test database's host, port, name, user and password.
    TIniFile ini(m_dir.filePath("Config.ini"));
    ini.WriteString("Login", "server", p.host);
    ini.WriteString("Login", "Port", QString::number(p.port));
    ini.WriteString("Login", "Name", p.database);
    ini.WriteString("Login", "UserName_mysql", p.user);
    ini.WriteString("Login", "Pass", p.password);
    ASSERT_TRUE(ini.UpdateFile());
    // Session() is shared state, so each test points appDir at its own folder and clears the
    // logged-in user.
    Session().appDir = m_dir.path();
    Session().user = TXqmUser{};
    SetErrorSink([this](const QString& e) { m_errors << e; });
    m_main = std::make_unique<Tform_main>();
    // Close confirmation is off, so closing in tests and in TearDown is not held by a question;
    // ClosingBeforeLoginNeedsNoConfirmation turns it back on.
    m_main->setConfirmClose(false);
    m_login = std::make_unique<TForm_PasswordDlg>();
    m_main->setLoginDialog(m_login.get());
    m_login->prepare();
  }
  void TearDown() override {
    m_main.reset();
    m_login.reset();
    Session().conn.close();
    SetErrorSink({});
    SetSocMode(0);
  }

  // Types the credentials into the login dialog the window was given, then has the window log in
  // and returns its outcome, whose message explains a failure.
  TLoginOutcome loginAs(const QString& user, const QString& password) {
    m_login->cbUserLogin->setCurrentText(user);
    m_login->cb_MySQLPassword->setText(password);
    return m_main->login(false);
  }

  static TestDatabase* s_db;
  QTemporaryDir m_dir;
  QStringList m_errors;
  std::unique_ptr<Tform_main> m_main;
  std::unique_ptr<TForm_PasswordDlg> m_login;
};
TestDatabase* MainWindowTest::s_db = nullptr;

}  // namespace

TEST_F(MainWindowTest, AdministratorGetsTheWorkingWindow) {
  // The name is typed in capitals, and the Config.ini checks below show it is stored exactly as
  // typed.
  const TLoginOutcome o = loginAs("ROOT", "quillnest");
  ASSERT_EQ(o.result, TLoginResult::Ok) << o.message.toStdString();
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
  EXPECT_TRUE(m_main->isVisible());
  EXPECT_TRUE(m_main->windowTitle().startsWith("Мониторинговая станция "));
  for (const char* name : {"miMessages", "miSms", "mSettings", "mService", "mDelete", "miUsers", "miObjects"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(m_main->action(QString::fromUtf8(name))->isEnabled());
  }
  // For the administrator this action is hidden and unchecked; the operator test finds it checked
  // but still hidden.
  EXPECT_FALSE(m_main->action("miNoAlarmWindow")->isVisible());
  EXPECT_FALSE(m_main->action("miNoAlarmWindow")->isChecked());
  // The feed grids are built from their definitions and open.
  ASSERT_TRUE(m_main->feed());
  EXPECT_GT(m_main->feed()->events()->columnCount(), 0);
  EXPECT_EQ(m_main->feed()->events()->def().name, "Сигналы");
  EXPECT_EQ(m_main->feed()->alarmObjects()->def().name, "Сброс");
  // The login name and its history are kept; the staff tree has its root.
  TIniFile ini(m_dir.filePath("Config.ini"));
  EXPECT_EQ(ini.ReadString("Login", "XqmUserName", ""), "ROOT");
  EXPECT_EQ(ini.ReadString("XqmUserName", "r_1", ""), "ROOT");
  EXPECT_EQ(s_db->scalar("select owner from suser where id = 1"), 1);

  // A menu command opens its table window over the dictionary.
  m_main->action("miMessages")->trigger();
  // The table window is looked up by its caption; its grid must come up with rows from the
  // dictionary.
  Tform_block* w = m_main->tableWindow("Сообщения");
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_GT(w->grid()->model()->rowCount(), 0);
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}

TEST_F(MainWindowTest, ObjectsAndDutyAccountsOpenFromTheMenu) {
  const TLoginOutcome o = loginAs("root", "quillnest");
  ASSERT_EQ(o.result, TLoginResult::Ok) << o.message.toStdString();
  m_main->action("miObjects")->trigger();
  auto* objects = m_main->findChild<Tform_object*>();
  ASSERT_TRUE(objects);
  EXPECT_TRUE(objects->isVisible());
  EXPECT_EQ(objects->windowTitle(), "Охраняемые объекты");
  EXPECT_GT(objects->grid()->model()->columnCount(), 0);
  objects->close();
  m_main->action("miObjects")->trigger();  // the same window, read again
  EXPECT_EQ(m_main->findChildren<Tform_object*>().size(), 1);
  EXPECT_TRUE(objects->isVisible());

  m_main->action("miDuty")->trigger();
  auto* duty = m_main->findChild<Tform_interbase*>();
  ASSERT_TRUE(duty);
  EXPECT_TRUE(duty->isVisible());
  EXPECT_GT(duty->list()->rowCount(), 0);
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}

TEST_F(MainWindowTest, OperatorRightsDisableAdministration) {
  // The upsert keeps a rerun on the shared database from failing and resets ctrl to 0. The
  // password is stored as md5 of sha1, and the login below succeeds with the plain "p1".
  ASSERT_TRUE(s_db->conn().exec(
      "insert into web_users (username, pass, admin, events, ctrl, can_see_alert, can_see_all_obj) "
      "values ('oper', md5(sha1('p1')), 0, 0, 0, 0, 0) on duplicate key update ctrl = 0"));
  const TLoginOutcome o = loginAs("oper", "p1");
  ASSERT_EQ(o.result, TLoginResult::Ok) << o.message.toStdString();
  for (const char* name : {"miMessages", "miSms", "mSettings", "mService", "mDelete", "miUsers", "miObjects"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(m_main->action(QString::fromUtf8(name))->isEnabled());
  }
  EXPECT_TRUE(m_main->action("miTestJournal")->isEnabled());
  EXPECT_TRUE(m_main->action("miNoAlarmWindow")->isChecked());
  EXPECT_FALSE(m_main->action("miNoAlarmWindow")->isVisible());
  // The operator's feed carries the object and message-group filters and still runs.
  ASSERT_TRUE(m_main->feed());
  // The filter shows as an id_user= clause in the events grid's select statement.
  EXPECT_TRUE(m_main->feed()->events()->statements().select.contains("id_user="));
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}

TEST_F(MainWindowTest, WordingFollowsTheMode) {
  struct Case {
    int mode;
    const char* objects;
    const char* eventsTab;
    const char* journal;
    bool substations;
  };
  // Only mode 2 shows the substation list and hides the object map; mode 7 gets the same wording
  // as mode 0.
  const Case kCases[] = {
      {0, "Охраняемые объекты", "Все события", "Журнал тестирования объектов", false},
      {1, "Охраняемые клиенты", "События", "Журнал тестирования клиентов", false},
      {2, "Охраняемые ТП", "События", "Журнал тестирования ТП", true},
      {7, "Охраняемые объекты", "Все события", "Журнал тестирования объектов", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    // applyWording is called by hand after each mode change, and the tabs are found by object name
    // because their captions change with the mode.
    SetSocMode(c.mode);
    m_main->applyWording();
    EXPECT_EQ(m_main->action("miObjects")->text(), QString::fromUtf8(c.objects));
    EXPECT_EQ(m_main->action("miTestJournal")->text(), QString::fromUtf8(c.journal));
    QTabWidget* pages = m_main->pages();
    QWidget* events = m_main->findChild<QWidget*>("TabAllEvents");
    EXPECT_EQ(pages->tabText(pages->indexOf(events)), QString::fromUtf8(c.eventsTab));
    EXPECT_EQ(pages->isTabVisible(pages->indexOf(m_main->findChild<QWidget*>("TabDTSList"))), c.substations);
    EXPECT_EQ(pages->isTabVisible(pages->indexOf(m_main->findChild<QWidget*>("TabObjMapNew"))), !c.substations);
  }
}

TEST_F(MainWindowTest, ClosingWritesTheFeedLayoutBack) {
  ASSERT_EQ(loginAs("ROOT", "quillnest").result, TLoginResult::Ok);
  ASSERT_TRUE(m_main->feed());
  // The page holds the feed panel only.
  EXPECT_EQ(m_main->findChildren<QTableView*>("DBGrid1").size(), 1);
  // The width changes only in the grid; finding 141 in the definition reloaded after close proves
  // closing wrote it to the Сигналы file.
  m_main->feed()->eventsGrid()->setColumnWidth(0, 141);
  EXPECT_TRUE(m_main->close());
  // A fresh model reads the definition back from this test's options copy.
  TDefTableModel m(&s_db->conn());
  ASSERT_TRUE(Succeeded(m.load(m_dir.filePath("options"), "Сигналы", TQueryUser())));
  EXPECT_EQ(m.columnDef(0).width, 141);
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}

TEST_F(MainWindowTest, AlarmWindowFromTheMenuAndNoDeadSnapshotTab) {
  ASSERT_EQ(loginAs("ROOT", "quillnest").result, TLoginResult::Ok);
  ASSERT_TRUE(m_main->feed());
  TDBConnection& c = s_db->conn();
  // "insert ignore" and "on duplicate key update" keep a rerun from failing. The signal is copied
  // into arc under the id it got in sgn and then listed in alarms. The alarm window opens on that
  // object, 801.
  ASSERT_TRUE(c.exec("insert ignore into obj(id,obj,id_obs) values(801,'Склад',1)"));
  ASSERT_TRUE(c.exec("insert into mes(id,mes,id_mesgrp,id_show,ID_GEN,i1,i2) values(91801,'Тревога',1,1,1,255,0) "
                     "on duplicate key update id_show=1"));
  ASSERT_TRUE(c.exec("insert into sgn(id_mes,id_obj,sdate,id_pr,zona,razdel) values(91801,801,now(),1,1,1)"));
  const qint64 id = c.lastInsertId();
  ASSERT_TRUE(c.exec("insert into arc(id_sgn,id_mes,id_obj,sdate,id_pr,zona,razdel) "
                     "select id,id_mes,id_obj,sdate,id_pr,zona,razdel from sgn where id=:i", {{"i", id}}));
  ASSERT_TRUE(c.exec("insert into alarms(sgn_id,object_id) values(:i,801)", {{"i", id}}));
  m_main->action("miAlarmWindow")->trigger();
  ASSERT_NE(m_main->feed()->alarmWindow(), nullptr);
  EXPECT_TRUE(m_main->feed()->alarmWindow()->isVisible());
  EXPECT_EQ(m_main->feed()->alarmWindow()->currentObject(), 801);
  m_main->feed()->alarmWindow()->closeWindow();
  // Snapshots are off by default: no snapshot tab is on screen, and none that does nothing.
  for (QTabBar* bar : m_main->findChildren<QTabBar*>()) {
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == QStringLiteral("📷")) ADD_FAILURE() << "a camera tab with no action";
    if (bar->objectName() == QStringLiteral("tcSnapshot")) EXPECT_FALSE(bar->isVisibleTo(m_main.get()));
  }
  // Removing the alarm keeps later tests on the shared database from starting with it pending.
  c.exec("delete from alarms");
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}

// "Общие": what the operator changes applies when the dialog closes, without a restart; the
// feed's indicator runs in it; a sound that cannot play is said in the dialog.
TEST_F(MainWindowTest, SettingsTakeEffectAtOnce) {
  ASSERT_EQ(loginAs("ROOT", "quillnest").result, TLoginResult::Ok);
  ASSERT_TRUE(m_main->feed());
  m_main->action("miSetup")->trigger();
  Tform_setup* setup = m_main->findChild<Tform_setup*>();
  ASSERT_TRUE(setup);
  ASSERT_TRUE(setup->isVisible());
  // One poll tick run by hand is enough for the open dialog's signals label to show the feed's
  // indicator.
  m_main->feed()->pollTick();
  EXPECT_TRUE(setup->SignalsLabel->text().startsWith("-> ")) << setup->SignalsLabel->text().toStdString();

  // The default sound lies beside the program; one that is not there is said, not silent.
  EXPECT_EQ(setup->SoundAlarm->text(), "sounds/alarm.wav");
  setup->SoundAlarm->setText(m_dir.filePath("missing.wav"));
  // A missing file makes playSound return false and show the reason in lbSoundError, instead of
  // failing silently.
  EXPECT_FALSE(setup->playSound(setup->SoundAlarm, setup->alarmPlayer));
  EXPECT_TRUE(setup->lbSoundError->isVisibleTo(setup));
  EXPECT_TRUE(setup->lbSoundError->text().startsWith("Не удалось воспроизвести звук: Файл звука не найден"))
      << setup->lbSoundError->text().toStdString();
  CheckRendered(setup, "settings-dialog.png", {"LifeSignal", "SignalsLabel", "lbSoundError", "SoundAlarm"});

  setup->RefreshSignals->setChecked(false);
  setup->cbRequireJournalRecord->setChecked(true);
  setup->cbRequireJournalComment->setChecked(true);
  // accept applies the changes: the feed context and Config.ini show them right away, with no new
  // login.
  setup->accept();
  EXPECT_FALSE(setup->isVisible());
  const TFeedContext& ctx = m_main->feed()->context();
  EXPECT_FALSE(ctx.refreshSignals);
  EXPECT_TRUE(ctx.requireJournalRecord);
  EXPECT_TRUE(ctx.requireJournalComment);
  EXPECT_EQ(ctx.soundAlarm, m_dir.filePath("missing.wav"));
  TIniFile ini(m_dir.filePath("Config.ini"));
  EXPECT_EQ(ini.ReadString("Main", "RefreshSignals", ""), "0");
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}

TEST_F(MainWindowTest, StaffTreeCaptionAndAMissingReportToolIsReported) {
  ASSERT_EQ(loginAs("ROOT", "quillnest").result, TLoginResult::Ok);
  m_main->action("miStaff")->trigger();
  bool staff = false;
  // The staff window is found by object name among all child main windows; if several match, the
  // last one decides.
  for (QMainWindow* w : m_main->findChildren<QMainWindow*>())
    if (w->objectName() == QStringLiteral("form_spr")) staff = w->windowTitle() == QStringLiteral("Дерево сотрудников");
  EXPECT_TRUE(staff);

  // PATH points at a folder that does not exist, so the report tool cannot be found. PATH is
  // restored before the assertions, so a failure cannot carry the change into later tests.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", m_dir.filePath("nothing-here").toLocal8Bit());
  m_errors.clear();
  m_main->action("miReportTool")->trigger();
  qputenv("PATH", path);
  ASSERT_EQ(m_errors.size(), 1);
  EXPECT_TRUE(m_errors[0].startsWith(QStringLiteral("Мастер отчетов не найден"))) << m_errors[0].toStdString();
}

TEST_F(MainWindowTest, ClosingBeforeLoginNeedsNoConfirmation) {
  m_main->setConfirmClose(true);
  // Before login the window is not initialised, so close succeeds even with confirmation on.
  EXPECT_FALSE(m_main->initialised());
  EXPECT_TRUE(m_main->close());
}

// A due reminder blinks and sounds after login; its card opens on "Журнал", and the record added
// there clears the reminder, so the list empties and the sound stops.
TEST_F(MainWindowTest, ReminderLeadsToTheJournalThatClearsIt) {
  // An object, record type 901, a journal entry an hour old and a reminder due a minute ago;
  // reminders are emptied first so exactly one is listed.
  TDBConnection& c = s_db->conn();
  ASSERT_TRUE(c.exec("insert ignore into obj(id,obj) values(802,'Аптека на Садовой')"));
  ASSERT_TRUE(c.exec("delete from reminders"));
  ASSERT_TRUE(c.exec("insert into pr (id, pr, id_pic) values (901, 'Звонок владельцу', 1) on duplicate key update pr = pr"));
  ASSERT_TRUE(c.exec("insert into object_journal (object_id, record_type, comment, user_id, store_date) "
                     "values (802, 901, 'Перезвонить', 1, now() - interval 1 hour)"));
  const qint64 journalId = c.lastInsertId();
  ASSERT_TRUE(c.exec("insert into reminders (journal_event_id, created_by, create_date, fire_date) "
                     "values (:j, 1, now() - interval 1 hour, now() - interval 1 minute)", {{"j", journalId}}));
  const qint64 reminderId = c.lastInsertId();

  ASSERT_EQ(loginAs("ROOT", "quillnest").result, TLoginResult::Ok);
  TRemindersView* view = m_main->reminders();
  ASSERT_TRUE(view);
  // The list fills after login, not during it, so it is polled for up to 5000 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->list()->topLevelItemCount() == 1; }, 5000));
  EXPECT_EQ(view->list()->topLevelItem(0)->text(4), "Аптека на Садовой");
  EXPECT_EQ(view->lastDue(), 0);
  EXPECT_TRUE(view->sound()->isLooping());
  EXPECT_TRUE(m_main->RemindersBlink.isActive());

  Tform_obj* card = m_main->openReminder(802, int(reminderId), false);
  ASSERT_TRUE(card);
  QTabWidget* pc = card->findChild<QTabWidget*>();
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->tabText(pc->currentIndex()), "Журнал");
  TJournalTab* journal = card->pages()->journal();
  EXPECT_TRUE(journal->newRecordGroup()->isVisible());  // a read-only card, opened for the reminder
  CheckRendered(card, "reminder_card.png", {"lvJournal", "calDate", "gbNewRecord", "btnAddRecord"});
  CheckCaptions(journal);
  journal->recordType()->setCurrentIndex(journal->recordType()->findText("Звонок владельцу"));
  ASSERT_TRUE(journal->addButton()->isEnabled());
  journal->addButton()->click();
  // Adding the record marks the reminder cleared in the database; the list then empties on its own
  // and the looping sound stops.
  EXPECT_EQ(s_db->scalar("select cleared from reminders where id = :id", {{"id", reminderId}}), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->list()->topLevelItemCount() == 0; }, 5000));
  EXPECT_FALSE(view->sound()->isLooping());
  card->close();
  EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join("\n").toStdString();
}
