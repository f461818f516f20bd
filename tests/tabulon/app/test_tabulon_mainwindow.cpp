// The report tool's window against a real database: the list, the panels, building, errors that
// open the designer, the second database's settings and the SIM correction from the menu.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "shared/reportui/reportdesigner.h"
#include "shared/reportui/reportpreview.h"
#include "tabulon/app/dbsettingsdialog.h"
#include "tabulon/app/mainwindow.h"
#include "tabulon/app/periodpanel.h"
#include "tabulon/app/reportpanels.h"
#include "tests/support/testdb.h"

namespace {

const char* const kHead = "<report>\n";
struct Template {
  const char* file;
  const char* body;
};
// There are six templates: four whose variables lead to different panels, "Клиенты с событиями"
// which the tests see listed only in soc mode, and one with a broken expression.
const Template kTemplates[] = {
    {"События по объекту.tbr",
     R"(<variable name="StDate" type="datetime"/><variable name="FDate" type="datetime"/>
<variable name="ObjID" type="integer">-1</variable><variable name="ObjName"/>
<query name="q">select id, prim from sgn where id_obj = :ObjID and sdate between :StDate and :FDate order by id</query>
<band type="title" height="8"><text width="150">[ObjID] [ObjName]</text></band>
<band type="data" query="q" height="6"><text width="150">[prim]</text></band>)"},
    {"По фильтру.tbr",
     R"(<variable name="StDate" type="datetime"/><variable name="ObjFilter"/>
<query name="q">select obj from obj where obj like :ObjFilter order by obj</query>
<band type="data" query="q" height="6"><text width="150">[obj]</text></band>)"},
    {"За период.tbr",
     R"(<variable name="StDate" type="datetime"/>
<query name="q">select count(*) n from sgn where sdate >= :StDate</query>
<band type="data" query="q" height="6"><text width="150">Событий: [n]</text></band>)"},
    {"Карточка.tbr",
     R"(<variable name="ObjID" type="integer">7</variable>
<query name="q">select obj from obj where id = :ObjID</query>
<band type="data" query="q" height="6"><text width="150">[obj]</text></band>)"},
    {"Клиенты с событиями.tbr", R"(<band type="title" height="6"><text>x</text></band>)"},
    {"Сломанный.tbr", "<variable name=\"StDate\" type=\"datetime\"/>\n<band type=\"title\" height=\"6\">\n<text>[1 +]</text></band>"},
};

class TabulonWindow : public ::testing::Test {
 protected:
  // One database serves the whole suite. Object 7 in group 2 has no SIM number, object 8 is in
  // group 1, and each has one event a minute old. Changes one test makes, such as the SIM
  // correction, stay for the tests after it.
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("tabwin"));
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    for (const char* sql :
         {"insert into objgr (id, owner, text) values (2, 1, 'Город')",
          "insert into obj (id, obj, id_objgr, s17) values (7, 'Склад', 2, 'нет номера'), (8, 'Магазин', 1, NULL)",
          "insert into sgn (id_obj, sdate, prim, phone) values (7, now() - interval 1 minute, 'Тревога склада', "
          "'+79001112233'), (8, now() - interval 1 minute, 'Магазин открыт', '')"})
      ASSERT_TRUE(db->conn().exec(QString::fromUtf8(sql))) << db->conn().lastError().toStdString();
  }
  static void TearDownTestSuite() { delete db; }

  // Each test gets a fresh folder with all templates under reports/; the window is opened on this
  // folder, and the settings test reads config.ini from it.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    QDir(m_dir.path()).mkpath(QStringLiteral("reports"));
    for (const auto& t : kTemplates) {
      QFile f(m_dir.filePath(QStringLiteral("reports/") + QString::fromUtf8(t.file)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(kHead);
      f.write(t.body);
      f.write("\n</report>\n");
    }
  }

  // The message callback records the kind as an "E:" or "I:" prefix, so tests check both text and
  // kind without any dialog showing.
  std::unique_ptr<TFormMain_RM> open(bool socMode = false) {
    TTabulonArgs a;
    a.haveDatabase = true;
    a.mysql = true;
    a.params = db->params();
    a.socMode = socMode;
    auto w = std::make_unique<TFormMain_RM>(a, m_dir.path(), QStringLiteral("1.0"));
    w->message = [this](const QString& text, bool error) { m_messages << (error ? QStringLiteral("E:") : QStringLiteral("I:")) + text; };
    return w;
  }
  // Returns -1 when the report is not listed, as for the soc-only template outside soc mode.
  int row(TFormMain_RM& w, const QString& name) {
    const auto items = w.reportList()->findItems(name, Qt::MatchExactly);
    return items.isEmpty() ? -1 : w.reportList()->row(items.first());
  }
  // Collects the texts of all preview pages in page order.
  QStringList texts(TReportPreview* p) {
    QStringList out;
    for (const auto& page : p->pages()) out += page.texts();
    return out;
  }

  static TestDatabase* db;
  QTemporaryDir m_dir;
  QStringList m_messages;
};
TestDatabase* TabulonWindow::db = nullptr;

TEST_F(TabulonWindow, ListsReportsAndPicksPanels) {
  auto w = open();
  ASSERT_TRUE(w->connected());
  EXPECT_EQ(w->reportList()->count(), 5);
  EXPECT_EQ(row(*w, QStringLiteral("Клиенты с событиями")), -1);
  EXPECT_EQ(w->reportList()->currentRow(), 0);  // the first report is selected at start
  struct Case {
    const char* report;
    const char* panel;  // class name, "" for none
  };
  // An empty panel name means the report shows no panel.
  const Case cases[] = {{"События по объекту", "TformRCfg"}, {"По фильтру", "TformRCfgFilter"},
                        {"За период", "TformRDCfg"}, {"Карточка", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    w->reportList()->setCurrentRow(row(*w, QString::fromUtf8(c.report)));
    if (*c.panel) {
      ASSERT_NE(w->panel(), nullptr);
      EXPECT_STREQ(w->panel()->metaObject()->className(), c.panel);
    } else {
      EXPECT_EQ(w->panel(), nullptr);
    }
  }
  // Soc mode lists one report more.
  EXPECT_EQ(open(true)->reportList()->count(), 6);
}

TEST_F(TabulonWindow, ObjectWithoutPeriodUsesTheTemplatesValues) {
  auto w = open();
  // Карточка has no panel, so ObjID keeps the template's default 7 and the only text is that
  // object's name.
  w->reportList()->setCurrentRow(row(*w, QStringLiteral("Карточка")));
  TReportPreview* p = w->buildReport();
  ASSERT_NE(p, nullptr) << m_messages.join(u'\n').toStdString();
  EXPECT_EQ(texts(p), QStringList({"Склад"}));
  p->close();
}

TEST_F(TabulonWindow, TreeChoiceReachesTheReport) {
  auto w = open();
  w->reportList()->setCurrentRow(row(*w, QStringLiteral("События по объекту")));
  auto* panel = qobject_cast<TformRCfg*>(w->panel());
  ASSERT_NE(panel, nullptr);
  panel->periodPanel()->applyPreset(0);
  // Group "Все объекты" > "Город" > "7: Склад".
  QTreeWidgetItem* city = panel->tree()->topLevelItem(0)->child(0);
  ASSERT_EQ(city->text(0), "Город");
  QTreeWidgetItem* store = city->child(0);
  ASSERT_EQ(store->text(0), "7: Склад");
  panel->manualBox()->setChecked(true);
  city->setCheckState(0, Qt::Checked);  // a group does not stay checked
  EXPECT_EQ(city->checkState(0), Qt::Unchecked);
  store->setCheckState(0, Qt::Checked);
  EXPECT_FALSE(panel->manualBox()->isChecked());  // checking an object clears the typed number
  TReportPreview* p = w->buildReport();
  ASSERT_NE(p, nullptr) << m_messages.join(u'\n').toStdString();
  // The title "[ObjID] [ObjName]" gives "7 Склад", and the data band gives object 7's one event in
  // the preset period.
  EXPECT_EQ(texts(p), QStringList({"7 Склад", "Тревога склада"}));
  p->close();
  // A typed number wins and has no name.
  panel->manualBox()->setChecked(true);
  panel->numberBox()->setValue(8);
  p = w->buildReport();
  ASSERT_NE(p, nullptr);
  // A typed number leaves ObjName empty, so the title ends in the separating space.
  EXPECT_EQ(texts(p), QStringList({"8 ", "Магазин открыт"}));
  p->close();
  // The choice is kept for the next start: object 8 typed by hand.
  w.reset();
  // The second window opens on the same folder as the first and must show the same preset and
  // object 8 as the choice.
  w = open();
  w->reportList()->setCurrentRow(row(*w, QStringLiteral("События по объекту")));
  panel = qobject_cast<TformRCfg*>(w->panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->periodPanel()->markedPreset(), 0);
  QStringList checked;
  for (QTreeWidgetItem* it : panel->tree()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
    if (it->checkState(0) == Qt::Checked) checked << it->text(0);
  EXPECT_EQ(checked, QStringList({"8: Магазин"}));
  EXPECT_FALSE(panel->manualBox()->isChecked());
}

TEST_F(TabulonWindow, FilterPanel) {
  auto w = open();
  w->reportList()->setCurrentRow(row(*w, QStringLiteral("По фильтру")));
  auto* panel = qobject_cast<TformRCfgFilter*>(w->panel());
  ASSERT_NE(panel, nullptr);
  // Only object 8 matches, and the list shows its id as four digits.
  panel->filterEdit()->setText(QStringLiteral("Ма"));
  panel->refill();
  EXPECT_EQ(panel->foundLabel()->text(), "Найдено объектов: 1");
  EXPECT_EQ(panel->list()->topLevelItem(0)->text(0), "0008");
  TReportPreview* p = w->buildReport();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(texts(p), QStringList({"Магазин"}));
  p->close();
}

TEST_F(TabulonWindow, BrokenTemplateShowsItsLineAndOpensTheDesigner) {
  auto w = open();
  w->reportList()->setCurrentRow(row(*w, QStringLiteral("Сломанный")));
  EXPECT_EQ(w->buildReport(), nullptr);
  ASSERT_EQ(m_messages.size(), 1);
  EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("E:Ошибка! Сломанный:4: SyntaxError"))) << m_messages[0].toStdString();
  TReportDesigner* d = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* x = qobject_cast<TReportDesigner*>(top); x && x->isVisible()) d = x;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->errorLine(), 4);
  d->close();
}

TEST_F(TabulonWindow, SecondDatabaseSettings) {
  auto w = open();
  // runDialog replaces running the dialog: it checks the default server of a new config, fills in
  // the suite database's parameters and accepts.
  w->runDialog = [](QDialog& dialog) {
    auto& d = static_cast<TDBSettingsDialog&>(dialog);
    EXPECT_EQ(d.serverBox()->currentText(), "localhost");  // the defaults of a new config.ini
    const TDBParams p = db->params();
    d.serverBox()->setEditText(p.host);
    d.portEdit()->setText(QString::number(p.port));
    d.databaseBox()->setEditText(p.database);
    d.loginBox()->setEditText(p.user);
    d.passwordEdit()->setText(p.password);
    return int(QDialog::Accepted);
  };
  w->openSettings();
  EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
  ASSERT_NE(w->secondConnection(), nullptr);
  EXPECT_TRUE(w->secondConnection()->isConnected());
  EXPECT_EQ(w->secondConnection()->params().database, db->name());
  // The saved config names the database both as the second database and in the "Path" list.
  TTabulonConfig c(m_dir.filePath(QStringLiteral("config.ini")));
  EXPECT_EQ(c.secondDatabase().database, db->name());
  EXPECT_TRUE(c.list(QStringLiteral("Path")).contains(db->name()));
}

TEST_F(TabulonWindow, SimCorrectionFromTheMenu) {
  auto w = open();
  int asked = 0;
  // The test expects no question at all, so the answer given here is never used.
  w->askSim = [&](int, const QString&, const QString&) {
    ++asked;
    return TSimAnswer::No;
  };
  w->correctSimNumbers();
  ASSERT_EQ(m_messages.size(), 1);
  // The one corrected number is object 7's: after the run its s17 equals the phone of its event,
  // while object 8's NULL is not counted.
  EXPECT_EQ(m_messages[0], "I:Корректировка номеров SIM карт успешно завершена.\r\n\r\nВсего скорректировано номеров: 1.");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from obj where id = 7 and s17 = '+79001112233'")), 1);
}

TEST_F(TabulonWindow, UnreachableDatabaseIsShownAndNothingIsSelected) {
  TTabulonArgs a;
  a.haveDatabase = true;
  a.mysql = true;
  a.params = db->params();
  // The server has no database of this name, so the window cannot connect.
  a.params.database = QStringLiteral("no_such_database_here");
  TFormMain_RM w(a, m_dir.path(), QStringLiteral("1.0"));
  w.message = [this](const QString& text, bool error) { m_messages << (error ? "E:" : "I:") + text; };
  QApplication::processEvents();
  EXPECT_FALSE(w.connected());
  // The report list comes from the folder, so it is filled without a connection; no panel is
  // chosen and building gives nothing.
  EXPECT_EQ(w.reportList()->count(), 5);  // the list is filled all the same
  EXPECT_EQ(w.panel(), nullptr);
  ASSERT_EQ(m_messages.size(), 1);
  EXPECT_TRUE(m_messages[0].startsWith("E:"));
  EXPECT_EQ(w.buildReport(), nullptr);
}

}  // namespace
