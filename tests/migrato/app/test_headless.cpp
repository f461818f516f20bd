/*
 * Runs the built migrato program with --headless against a Firebird database filled once per
 * suite, and judges its merged output and exit code. The tests cover a full copy with progress
 * lines and summary, and refusal to replace an existing MySQL database unless --overwrite is
 * given. They also cover usage output on bad options and a stop on SIGINT. Each test copies into
 * its own MigratoTarget.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <csignal>

#include "migrato/app/headless.h"
#include "tests/migrato/migratorun.h"
#include "tests/migrato/systemfixture.h"
#include "tests/shared/firebirdfixture.h"

namespace {

const QString kProgram = QStringLiteral(GX_BINARY_DIR "/migrato/app/migrato");

// Builds the full option list from the settings; callers append extra switches with <<.
QStringList arguments(const TMigratoSettings& s) {
  return {QStringLiteral("--headless"),
          QStringLiteral("--fb-database"), s.fbDatabase,
          QStringLiteral("--fb-user"), s.fbUser,
          QStringLiteral("--fb-password"), s.fbPassword,
          QStringLiteral("--my-database"), s.myDatabase,
          QStringLiteral("--my-user"), s.myUser,
          QStringLiteral("--my-password"), s.myPassword,
          QStringLiteral("--my-host"), s.myHost,
          QStringLiteral("--my-port"), QString::number(s.myPort),
          QStringLiteral("--temp-dir"), s.tempDir,
          QStringLiteral("--script"), s.scriptPath,
          QStringLiteral("--except-log"), s.exceptLogPath};
}

class HeadlessTest : public ::testing::Test {
 protected:
  // Errors go to fixtureError and are reported by SetUp in each test, because an ASSERT in this
  // static function would only return from it. The 100000-row BIG table keeps a copy running long
  // enough for the interrupt test to catch it midway.
  static void SetUpTestSuite() {
    PrepareEmbeddedFirebird();
    fb = new TestFirebirdDatabase();
    fixtureOk = fb->ok() && FillSystemDatabase(*fb, &fixtureError) && AddBigTable(*fb, QStringLiteral("BIG"), 100000, &fixtureError);
    if (!fb->ok()) fixtureError = fb->error();
  }
  static void TearDownTestSuite() { delete fb; }
  void SetUp() override { ASSERT_TRUE(fixtureOk) << fixtureError.toStdString(); }

  // Runs the program to its end; its output and exit code.
  static int run(const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kProgram, args);
    // Waits up to 300000 ms. It returns -1 when the program has not finished, -2 when it did not
    // exit normally, and otherwise its exit code.
    if (!p.waitForFinished(300000)) return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  }
  static TestFirebirdDatabase* fb;
  static bool fixtureOk;
  static QString fixtureError;
};
TestFirebirdDatabase* HeadlessTest::fb = nullptr;
bool HeadlessTest::fixtureOk = false;
QString HeadlessTest::fixtureError;

TEST_F(HeadlessTest, CopiesPrintingProgressAndTheSummary) {
  MigratoTarget target(QStringLiteral("headless"));
  QString out;
  ASSERT_EQ(run(arguments(target.settings(fb->path())), &out), kExitDone) << out.toStdString();
  // Only the presence of each line is checked, not their order.
  const QStringList expected{
      QStringLiteral("Текущее действие: соединение с базами данных"),
      QStringLiteral("Текущее действие: копирование структуры базы данных"),
      QStringLiteral("Текущее действие: выполнение пользовательских команд"),
      QStringLiteral("Текущее действие: копирование таблицы BIG   100000 из 100000"),
      QStringLiteral("Текущее действие: копирование таблицы RECORDS   3 из 3"),
      QStringLiteral("Текущее действие: выполнено"),
      QStringLiteral("Количество записей совпадает во всех таблицах."),
      QStringLiteral("Добавлены таблицы:"),  // the schema beside the program completes the structure
  };
  for (const QString& line : expected) EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
  // The summary line of a table: read, written, dropped, NULL, in MySQL, agreed.
  static const QRegularExpression kSuser(QStringLiteral("\\nsuser\\s+3\\s+3\\s+2\\s+1\\s+0\\s+2 да"));
  EXPECT_TRUE(kSuser.match(out).hasMatch()) << out.toStdString();
}

TEST_F(HeadlessTest, ExistingDatabaseWithoutOverwriteIsLeftAlone) {
  MigratoTarget target(QStringLiteral("keep"));
  QString out;
  // The first run creates the database with objects only, so sgn stays empty.
  ASSERT_EQ(run(arguments(target.settings(fb->path())) << QStringLiteral("--objects-only"), &out), kExitDone) << out.toStdString();
  // Without --overwrite the question is answered with cancel and the run fails.
  ASSERT_EQ(run(arguments(target.settings(fb->path())), &out), kExitFailed) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Такая база данных уже есть. Перезаписать? Отмена"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Ошибка: Не удалось создать базу данных MySQL"))) << out.toStdString();
  auto my = target.connect();
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from sgn")), QStringLiteral("0"));  // still the objects-only copy
  // With --overwrite the database is replaced and sgn now holds the three copied rows.
  ASSERT_EQ(run(arguments(target.settings(fb->path())) << QStringLiteral("--overwrite"), &out), kExitDone) << out.toStdString();
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from sgn")), QStringLiteral("3"));
}

TEST_F(HeadlessTest, BadOptionsPrintTheUsage) {
  // Each case is wrong in a different way: a port that is not a number, an unknown --load value,
  // zero batch rows, an unknown option and a stray argument.
  const QStringList kCases[] = {
      {QStringLiteral("--headless"), QStringLiteral("--my-port"), QStringLiteral("http")},
      {QStringLiteral("--headless"), QStringLiteral("--load"), QStringLiteral("fast")},
      {QStringLiteral("--headless"), QStringLiteral("--batch-rows"), QStringLiteral("0")},
      {QStringLiteral("--headless"), QStringLiteral("--no-such-option")},
      {QStringLiteral("--headless"), QStringLiteral("extra")},
  };
  for (const QStringList& args : kCases) {
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    QString out;
    EXPECT_EQ(run(args, &out), kExitUsage);
    // The usage text lists the options, so --fb-database must be in it.
    EXPECT_TRUE(out.contains(QStringLiteral("--fb-database"))) << out.toStdString();
  }
}

TEST_F(HeadlessTest, InterruptStopsCleanly) {
  MigratoTarget target(QStringLiteral("sigint"));
  TMigratoSettings s = target.settings(fb->path());
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // Small pages and batches make BIG's copy report progress in many steps.
  p.start(kProgram, arguments(s) << QStringLiteral("--page-rows") << QStringLiteral("500") << QStringLiteral("--batch-rows")
                                 << QStringLiteral("2000"));
  QString out;
  bool sent = false;
  // Reads output until the program ends or stays silent for 60 s. SIGINT is sent only once, when
  // BIG's progress line first appears.
  while (p.state() != QProcess::NotRunning && p.waitForReadyRead(60000)) {
    out += QString::fromUtf8(p.readAll());
    if (!sent && out.contains(QStringLiteral("копирование таблицы BIG   "))) {
      ::kill(static_cast<pid_t>(p.processId()), SIGINT);
      sent = true;
    }
  }
  ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
  out += QString::fromUtf8(p.readAll());
  ASSERT_TRUE(sent) << out.toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), kExitStopped) << out.toStdString();
  EXPECT_TRUE(out.trimmed().endsWith(QStringLiteral("Текущее действие: остановлено"))) << out.toStdString();
  // The temporary directory must be left without files, hidden ones included.
  EXPECT_TRUE(QDir(s.tempDir).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

}  // namespace
