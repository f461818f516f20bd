/*
 * Drives the Tform_main window inside the test process. It checks captions, fields and commands as
 * first shown, and how the three copy options enable and clear each other. It also covers a failed
 * field check, a full copy that ends with the report, and the overwrite question answered with
 * Cancel. BoxAnswerer answers every message box, and waitIdle pumps events until the window's copy
 * stops, so no test needs a person.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include "migrato/app/mainwindow.h"
#include "migrato/core/texts.h"
#include "tests/migrato/migratorun.h"
#include "tests/migrato/systemfixture.h"
#include "tests/shared/firebirdfixture.h"

namespace {

// Answers every message box that opens while it lives: records title and text, then presses
// the button the policy picks (OK unless told otherwise).
class BoxAnswerer {
 public:
  // Polls every 20 ms. A message box runs its own event loop while open, so the timer still fires
  // and can press its button. If the box has no button of the chosen kind, OK is pressed.
  explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : m_answer(answer) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes << QStringList{box->windowTitle(), box->text()};
      QAbstractButton* button = box->button(m_answer);
      if (!button) button = box->button(QMessageBox::Ok);
      button->click();
    });
    m_timer.start(20);
  }
  // Title and text of each answered box, in the order they appeared.
  QList<QStringList> boxes;

 private:
  QMessageBox::StandardButton m_answer;
  // A member timer stops polling when the answerer is destroyed, so the lambda's this is never
  // used after that.
  QTimer m_timer;
};

template <typename T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

QAction* action(Tform_main& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }

bool waitIdle(Tform_main& w, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (w.running() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return !w.running();
}

TEST(MigratoWindow, CaptionsFieldsAndCommandsAsTheAdministratorKnowsThem) {
  Tform_main w{TMigratoSettings{}};
  w.show();
  EXPECT_EQ(w.objectName(), QStringLiteral("Tform_main"));
  QStringList titles;
  for (QGroupBox* g : w.findChildren<QGroupBox*>()) titles << g->title();
  for (const char* t : {"Настройки", "FireBird", "MySQL", "Прогресс"}) EXPECT_TRUE(titles.contains(QString::fromUtf8(t))) << t;
  QStringList labels;
  for (QLabel* l : w.findChildren<QLabel*>()) labels << l->text();
  for (const char* t : {"Путь к базе данных:", "Имя пользователя:", "Пароль:", "База данных:", "Текущий прогресс", "Общий прогресс",
                        "Текущее действие: не запущено"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(t))) << t;
  struct Field {
    const char* name;
    const char* text;
    bool secret;
  };
  // Default texts of the fields; the secret ones must use password echo.
  const Field kFields[] = {{"etFBPath", "localhost:C:\\xqm6\\data\\DATA.GDB", false}, {"etFBUser", "NGVRYB", false},
                           {"etFBPassword", "quillnest", true},                       {"etMySQLBase", "PELORIN", false},
                           {"etMySQLUser", "root", false},                            {"etMySQLPassword", "quillnest", true}};
  for (const Field& f : kFields) {
    SCOPED_TRACE(f.name);
    QLineEdit* e = child<QLineEdit>(w, f.name);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), QString::fromUtf8(f.text));
    EXPECT_EQ(e->echoMode() == QLineEdit::Password, f.secret);
  }
  EXPECT_EQ(child<QCheckBox>(w, "cbObjectsOnly")->text(), QStringLiteral("Переносить только объекты"));
  EXPECT_EQ(child<QCheckBox>(w, "cbHistory")->text(), QStringLiteral("Переносить историю"));
  EXPECT_EQ(child<QCheckBox>(w, "cbFillHistory")->text(), QStringLiteral("Дополнять недостающие данные истории"));
  EXPECT_TRUE(child<QCheckBox>(w, "cbHistory")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(w, "cbFillHistory")->isChecked());
  ASSERT_EQ(w.menuBar()->actions().size(), 1);
  EXPECT_EQ(w.menuBar()->actions().first()->text(), QStringLiteral("Файл"));
  QStringList commands;
  for (QAction* a : w.menuBar()->actions().first()->menu()->actions())
    if (!a->isSeparator()) commands << a->text();
  EXPECT_EQ(commands, (QStringList{QStringLiteral("Старт"), QStringLiteral("Стоп"), QStringLiteral("Выход")}));
  EXPECT_TRUE(action(w, "acStart")->isEnabled());
  EXPECT_FALSE(action(w, "acStop")->isEnabled());
  QToolBar* tools = w.findChild<QToolBar*>();
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->actions().size(), 3);

  // The screenshot is taken only when the variable is set; the window is first sized to its hint.
  if (qEnvironmentVariableIsSet("GX_SCREENSHOT_DIR")) {
    w.resize(w.sizeHint());
    w.grab().save(QDir(qEnvironmentVariable("GX_SCREENSHOT_DIR")).filePath(QStringLiteral("migrato.png")));
  }
}

TEST(MigratoWindow, OptionsSwitchEachOtherAsDescribed) {
  Tform_main w{TMigratoSettings{}};
  QCheckBox* objects = child<QCheckBox>(w, "cbObjectsOnly");
  QCheckBox* history = child<QCheckBox>(w, "cbHistory");
  QCheckBox* fill = child<QCheckBox>(w, "cbFillHistory");
  struct Step {
    const char* what;
    QCheckBox* box;
    bool on;
    bool historyChecked, historyEnabled, fillChecked, fillEnabled;
  };
  // Steps build on each other, each starting from the state the last one left. Once objects-only
  // is turned off, history is enabled again but stays unchecked. So fill stays disabled until
  // history is checked again.
  const Step kSteps[] = {
      {"fill on", fill, true, true, true, true, true},
      {"objects only clears and disables both", objects, true, false, false, false, false},
      {"objects only off enables history", objects, false, false, true, false, false},
      {"history on enables fill", history, true, true, true, false, true},
      {"history off disables fill", history, false, false, true, false, false},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    s.box->setChecked(s.on);
    EXPECT_EQ(history->isChecked(), s.historyChecked);
    EXPECT_EQ(history->isEnabled(), s.historyEnabled);
    EXPECT_EQ(fill->isChecked(), s.fillChecked);
    EXPECT_EQ(fill->isEnabled(), s.fillEnabled);
  }
  // Holds after the last step, which turned history off.
  EXPECT_TRUE(w.settings().objectsOnly == false && w.settings().history == false);
}

TEST(MigratoWindow, FieldCheckShowsItsBoxAndTheWindowStops) {
  Tform_main w{TMigratoSettings{}};
  w.show();
  // An empty MySQL base name makes the start fail its field check.
  child<QLineEdit>(w, "etMySQLBase")->clear();
  BoxAnswerer answers;
  action(w, "acStart")->trigger();
  ASSERT_TRUE(waitIdle(w));
  ASSERT_EQ(answers.boxes.size(), 1);
  EXPECT_EQ(answers.boxes[0], (QStringList{QStringLiteral("Ошибка"), QStringLiteral("Не введено имя базы данных MySQL")}));
  EXPECT_EQ(child<QLabel>(w, "lbAction")->text(), QStringLiteral("Текущее действие: остановлено"));
  EXPECT_TRUE(child<QGroupBox>(w, "gbSettings")->isEnabled());
  EXPECT_TRUE(action(w, "acStart")->isEnabled());
  EXPECT_FALSE(action(w, "acStop")->isEnabled());
}

class MigratoWindowCopy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fb = new TestFirebirdDatabase();
    fixtureOk = fb->ok() && FillSystemDatabase(*fb, &fixtureError);
    if (!fb->ok()) fixtureError = fb->error();
    PrepareEmbeddedFirebird();
  }
  static void TearDownTestSuite() { delete fb; }
  void SetUp() override { ASSERT_TRUE(fixtureOk) << fixtureError.toStdString(); }
  static TestFirebirdDatabase* fb;
  static bool fixtureOk;
  static QString fixtureError;
};
TestFirebirdDatabase* MigratoWindowCopy::fb = nullptr;
bool MigratoWindowCopy::fixtureOk = false;
QString MigratoWindowCopy::fixtureError;

TEST_F(MigratoWindowCopy, StartCopiesAndEndsDoneWithTheReport) {
  MigratoTarget target(QStringLiteral("window"));
  Tform_main w{target.settings(fb->path())};
  w.show();
  QList<int> overall;
  QProgressBar* bar = child<QProgressBar>(w, "pbOverall");
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { overall << v; });
  BoxAnswerer answers;
  action(w, "acStart")->trigger();
  // Checked right after the trigger: while the copy runs, Start and the settings are disabled.
  EXPECT_FALSE(action(w, "acStart")->isEnabled());
  EXPECT_FALSE(child<QGroupBox>(w, "gbSettings")->isEnabled());
  ASSERT_TRUE(waitIdle(w));
  EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.value(0).join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(child<QLabel>(w, "lbAction")->text(), QStringLiteral("Текущее действие: выполнено"));
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(child<QProgressBar>(w, "pbCurrent")->value(), 0);
  // Every value except the last must not decrease; the last is the reset to 0 at the end.
  EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end() - 1)) << "the overall bar only moves on";
  // The bar reached 99 before that reset.
  EXPECT_TRUE(overall.contains(99));
  const QString report = child<QPlainTextEdit>(w, "mmReport")->toPlainText();
  EXPECT_TRUE(report.contains(QStringLiteral("Количество записей совпадает во всех таблицах."))) << report.toStdString();
  auto my = target.connect();
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from obj")), QStringLiteral("4"));
  if (qEnvironmentVariableIsSet("GX_SCREENSHOT_DIR"))
    w.grab().save(QDir(qEnvironmentVariable("GX_SCREENSHOT_DIR")).filePath(QStringLiteral("migrato-done.png")));
}

TEST_F(MigratoWindowCopy, ExistingDatabaseAsksAndCancelLeavesIt) {
  MigratoTarget target(QStringLiteral("ask"));
  {
    // The target is first given an objects-only copy through RunCopy, so the window finds a
    // database already there. The scope ends the migrator before the window opens.
    TMigrator m;
    QString error;
    TMigratoSettings s = target.settings(fb->path());
    s.objectsOnly = true;
    ASSERT_TRUE(RunCopy(m, s, &error)) << error.toStdString();
  }
  Tform_main w{target.settings(fb->path())};
  w.show();
  // Cancel answers the overwrite question; any box without a Cancel button gets OK.
  BoxAnswerer answers(QMessageBox::Cancel);
  action(w, "acStart")->trigger();
  ASSERT_TRUE(waitIdle(w));
  // The question comes first, then the error that the database could not be created.
  ASSERT_EQ(answers.boxes.size(), 2);
  EXPECT_EQ(answers.boxes[0], (QStringList{QStringLiteral("Внимание"), QStringLiteral("Такая база данных уже есть. Перезаписать?")}));
  EXPECT_EQ(answers.boxes[1], (QStringList{QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать базу данных MySQL")}));
  EXPECT_EQ(child<QLabel>(w, "lbAction")->text(), QStringLiteral("Текущее действие: остановлено"));
  auto my = target.connect();
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from sgn")), QStringLiteral("0"));  // the first copy, untouched
}

}  // namespace
