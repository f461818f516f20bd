// The console's report menus and running a template from them against a real database.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "xqm6/reportmenu/reportdialogs.h"
#include "xqm6/reportmenu/reportmenu.h"
#include "xqm6/reportmenu/reportrunner.h"
#include "tests/support/testdb.h"

namespace {

// Creates the parent folders, then writes the text as UTF-8. The ASSERT inside this void helper
// only returns from the helper, so the calling test carries on.
void Write(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
}

// Separators appear as "-" and submenus are marked with ">", so a whole menu can be compared as
// one list.
QStringList Captions(QMenu* m) {
  QStringList out;
  for (QAction* a : m->actions())
    out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->text() + QStringLiteral(">") : a->text());
  return out;
}

TEST(ReportMenu, FolderTreeBecomesMenus) {
  QTemporaryDir dir;
  Write(dir.filePath("Общие/События.tbr"), "<report/>");
  Write(dir.filePath("Общие/Сводка.xls"), "");
  Write(dir.filePath("Общие/заметка.txt"), "");
  // The folder holds a .tbr, a .xls, a .txt that is not a report, and an empty subfolder.
  QDir().mkpath(dir.filePath("Общие/Пустая"));
  QMenu menu;
  QStringList clicked;
  BuildReportMenu(&menu, dir.filePath("Общие"), [&](const QString& path, TReportItemKind kind) {
    clicked << QFileInfo(path).fileName() + QString::number(int(kind));
  });
  // The subfolder comes first, and the items are kept apart by separators. The .txt file gets no
  // entry.
  EXPECT_EQ(Captions(&menu), QStringList({"Пустая>", "-", "Сводка", "-", "События"}));
  // An empty folder still gets a submenu: two separators and a disabled "(пусто)" item, as the
  // next line checks.
  EXPECT_EQ(Captions(menu.actions()[0]->menu()), QStringList({"-", "-", "(пусто)"}));
  EXPECT_FALSE(menu.actions()[0]->menu()->actions().last()->isEnabled());
  menu.actions()[2]->trigger();
  menu.actions()[4]->trigger();
  // The callback gets the file's path and its kind, which is 1 for .xls and 2 for .tbr.
  EXPECT_EQ(clicked, QStringList({"Сводка.xls1", "События.tbr2"}));
  EXPECT_TRUE(FolderHasReports(dir.path()));
  // The root counts as holding reports because a subfolder does, but the empty folder does not.
  EXPECT_FALSE(FolderHasReports(dir.filePath("Общие/Пустая")));
}

TEST(ReportMenu, RowParametersAreTheIntegerFields) {
  const QVariantMap row = {{"ID_OBJ", QStringLiteral("12")}, {"zona", 3}, {"sdate", QStringLiteral("2024-01-01 10:00:00")},
                           {"obj", QStringLiteral("Склад")}, {"val", QStringLiteral("1.5")}, {"empty", QVariant()}};
  // Only values that convert to integers are kept, with their names lowercased. "12" becomes 12,
  // while the date, the name, "1.5" and the null value are dropped.
  const TConsoleReportParams p = RowReportParams(row);
  EXPECT_EQ(p, (TConsoleReportParams{{"id_obj", 12}, {"zona", 3}}));
}

// One database is shared by the whole suite. It holds objects 1–3, and user 7 is linked to object
// 2. Each test gets its own temporary folder and UI callbacks that write what happens into m_log.
class ConsoleRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new TestDatabase(QStringLiteral("consolerep"));
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    for (const char* sql : {"insert into obj (id, obj) values (1, 'Один'), (2, 'Два'), (3, 'Три')",
                            "insert into web_users_on_objs (id_user, id_obj) values (7, 2)"})
      ASSERT_TRUE(db->conn().exec(QString::fromUtf8(sql)));
  }
  // Frees the database created in SetUpTestSuite.
  static void TearDownTestSuite() { delete db; }

  void SetUp() override {
    // Logs the question and the proposed value, then answers with m_answer.
    m_ui.askParameter = [this](const QString& q, const QString& proposal) {
      m_log << QStringLiteral("ask:") + q + u'=' + proposal;
      return m_answer;
    };
    // An empty m_period stands for a cancelled period dialog.
    m_ui.askPeriod = [this]() -> std::optional<TConsolePeriod> {
      m_log << QStringLiteral("period");
      return m_period;
    };
    m_ui.showError = [this](const QString& t) { m_log << QStringLiteral("error:") + t; };
    m_ui.showPreview = [this](const QVector<TReportPage>& pages, const QString&) {
      QStringList texts;
      for (const auto& p : pages) texts += p.texts();
      m_log << QStringLiteral("preview:") + texts.join(u'|');
    };
    m_ui.openDesigner = [this](const QString& path, const TResult& e) {
      m_log << QStringLiteral("designer:") + QFileInfo(path).fileName() + (e.ok() ? QString() : QStringLiteral(" with error"));
    };
  }
  QString tmpl(const QString& relative, const QString& variables, const QString& body) {
    const QString path = m_dir.filePath(relative);
    Write(path, QStringLiteral("<report>\n%1\n<query name=\"ds1\"/>\n%2\n</report>").arg(variables, body));
    return path;
  }
  // By default a run is done as an administrator and shows the preview rather than the designer.
  bool run(const QString& path, const TConsoleReportParams& params = {}, bool designer = false, TXqmUser user = admin()) {
    return RunConsoleReport(path, params, designer, db->conn(), user, m_ui);
  }
  static TXqmUser admin() {
    TXqmUser u;
    u.admin = true;
    return u;
  }

  static TestDatabase* db;
  QTemporaryDir m_dir;
  TConsoleReportUi m_ui;
  QStringList m_log;
  QString m_answer;
  std::optional<TConsolePeriod> m_period;
};
TestDatabase* ConsoleRun::db = nullptr;

// A data band over ds1 that prints column a once per row.
const char* const kRowBand = "<band type=\"data\" query=\"ds1\" height=\"6\"><text width=\"150\">[a]</text></band>";

TEST_F(ConsoleRun, CancelledPeriodRunsNoQuery) {
  // The statement would fail if it ran.
  const QString path = tmpl("reports/Общие/a.tbr",
                            "<variable name=\"НачалоПериода\"/><variable name=\"КонецПериода\"/>"
                            "<variable name=\"ds1_SQL\">select a from no_such_table where d between :xdate1 and :xdate2</variable>",
                            kRowBand);
  m_period.reset();
  // A cancelled period ends the run with false after the period question only, so the failing
  // statement never runs.
  EXPECT_FALSE(run(path));
  EXPECT_EQ(m_log, QStringList({"period"}));
}

TEST_F(ConsoleRun, PeriodWithDefaultTimes) {
  const QString path = tmpl("reports/Общие/b.tbr",
                            "<variable name=\"НачалоПериода\"/><variable name=\"КонецПериода\"/>"
                            "<variable name=\"ds1_SQL\">select concat(:xdate1, ' / ', :xdate2) as a</variable>",
                            QString::fromUtf8(kRowBand) +
                                "<band type=\"title\" height=\"6\"><text width=\"150\">[НачалоПериода]-[КонецПериода]</text></band>");
  // Days 1–5 March with the default times: the query gets 00:00:00 and 23:59:59 in ISO form, while
  // the title band shows them quoted in dd.MM.yyyy form. The preview lists the title text before
  // the data.
  m_period = TConsolePeriod{QDate(2024, 3, 1), QDate(2024, 3, 5)};
  ASSERT_TRUE(run(path));
  EXPECT_EQ(m_log, QStringList({"period",
                                "preview:'01.03.2024 00:00:00'-'05.03.2024 23:59:59'|2024-03-01 00:00:00 / 2024-03-05 23:59:59"}));
}

TEST_F(ConsoleRun, FreeParameterAndTheRowRule) {
  const QString path = tmpl("reports/Объект/c.tbr",
                            "<variable name=\"Param1\">5</variable><variable name=\"Param1_Text\">Сколько?</variable>"
                            "<variable name=\"ds1_SQL\">select concat(:Param1, '/', coalesce((select obj from obj where (id = :id_obj)), '-'),"
                            " '/', coalesce((select obj from obj where id = :id limit 1), '-')) as a</variable>",
                            kRowBand);
  // Param1_Text is the question and 5 the proposed value, and the empty answer reaches the query
  // as "?".
  m_answer = QString();  // an empty answer becomes "?"
  ASSERT_TRUE(run(path, {{"id_obj", 2}, {"id", 3}}));
  // :id_obj takes the row value 2 and finds "Два". The :id query gives "-" even though id 3 was
  // passed.
  EXPECT_EQ(m_log, QStringList({"ask:Сколько?=5", "preview:?/Два/-"}));
  m_log.clear();
  m_answer = QStringLiteral("7");
  ASSERT_TRUE(run(path, {{"id_obj", 3}}));
  EXPECT_EQ(m_log.last(), "preview:7/Три/-");
}

TEST_F(ConsoleRun, RestrictedUserSeesLinkedObjects) {
  const QString sql = "<variable name=\"ds1_SQL\">select obj.obj as a from obj where obj.id between 1 and 3 order by obj.id</variable>";
  // Both templates run the same SQL and differ only in their file names.
  const QString restricted = tmpl("reports/Общие/Объекты.tbr", sql, kRowBand);
  const QString open = tmpl("reports/Общие/Список.tbr", sql, kRowBand);
  TXqmUser user;
  user.id = 7;
  ASSERT_TRUE(run(restricted, {}, false, user));
  ASSERT_TRUE(run(open, {}, false, user));
  ASSERT_TRUE(run(restricted));  // an administrator sees all
  // For user 7, only the Объекты.tbr run is narrowed to linked object 2. The administrator run of
  // the same file lists all three objects.
  EXPECT_EQ(m_log, QStringList({"preview:Два", "preview:Один|Два|Три", "preview:Один|Два|Три"}));
}

TEST_F(ConsoleRun, ErrorsOpenTheDesigner) {
  const QString bad = tmpl("reports/Общие/d.tbr", "<variable name=\"ds1_SQL\">select nosuch from obj</variable>", kRowBand);
  EXPECT_FALSE(run(bad));
  ASSERT_EQ(m_log.size(), 2);
  EXPECT_TRUE(m_log[0].startsWith(QStringLiteral("error:Произошла ошибка: \n\r\n\rd:3: "))) << m_log[0].toStdString();
  EXPECT_EQ(m_log[1], "designer:d.tbr with error");
  m_log.clear();
  const QString broken = m_dir.filePath("reports/Общие/e.tbr");
  Write(broken, "<report><band type=\"data\"");
  EXPECT_FALSE(run(broken));
  EXPECT_TRUE(m_log[0].startsWith(QStringLiteral("error:Произошла ошибка: \n\r\n\re:1: "))) << m_log[0].toStdString();
  m_log.clear();
  // The designer flag opens the designer instead of the preview.
  const QString good = tmpl("reports/Общие/f.tbr", "<variable name=\"ds1_SQL\">select 1 as a</variable>", kRowBand);
  // With the designer flag, a good template opens the designer without an error and shows no
  // preview.
  EXPECT_TRUE(run(good, {}, true));
  EXPECT_EQ(m_log, QStringList({"designer:f.tbr"}));
}

TEST(ReportDialogs, PeriodDialogDefaults) {
  // The period dialog starts on today's date, with times 00:00 to 23:59.
  Tform_report d;
  const TConsolePeriod p = d.period();
  EXPECT_EQ(p.from, QDate::currentDate());
  EXPECT_EQ(p.fromTime, "00:00");
  EXPECT_EQ(p.toTime, "23:59");
  EXPECT_EQ(d.windowTitle(), "Задайте период для отчета");
  // The question becomes the window title and the proposed value the starting answer.
  Tform_param q(QStringLiteral("Номер?"), QStringLiteral("12"));
  EXPECT_EQ(q.windowTitle(), "Номер?");
  EXPECT_EQ(q.answer(), "12");
}

}  // namespace
