/*
 * Checks TLogger with the log root moved to a temporary folder and the clock replaced by the
 * fixture's m_now, so tests pick the time of lines and when midnight comes. A line is a stamp
 * dd.MM.yyyy HH:mm:ss:zzz, " # " and the text; LogFileLines reads whole lines back and
 * LogFileTexts only the texts. The tests cover the move to a new day's folder, batches carrying
 * their own times and offset changes of the zone. They also cover the WriteLogs switch, error
 * formatting, the OnLine callback, MoveLog, shared use by threads and the dummy logger.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>
#include <thread>
#include <vector>

#include "shared/log/logger.h"
#include "shared/log/logsettings.h"
#include "tests/support/logfile.h"

namespace {

// Parses local time in the given form; text that does not fit gives an invalid QDateTime.
QDateTime at(const char* text) {
  return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Milliseconds since the epoch, as the batch entries of WriteLines carry.
qint64 ms(const char* text) { return at(text).toMSecsSinceEpoch(); }

// A log root of its own and a clock the test moves by hand.
class LoggerTest : public ::testing::Test {
 protected:
  // Root, clock and WriteLogs are process-wide, so SetUp saves the root and TearDown puts all
  // three back for the next test.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_savedRoot = LogRoot();
    SetLogRoot(m_dir.path());
    SetLogClock([this] { return m_now; });
    WriteLogs = true;
  }
  void TearDown() override {
    // An empty function gives the logger its real clock again.
    SetLogClock({});
    SetLogRoot(m_savedRoot);
    WriteLogs = true;
  }
  // Paths are built by appending to this, so the tests take the root to end in a separator.
  QString root() const { return LogRoot(); }

  QTemporaryDir m_dir;
  QString m_savedRoot;
  QDateTime m_now = at("2026-03-01 10:00:00.000");
};

TEST_F(LoggerTest, LineIsTimeStampWithMillisecondsThenText) {
  m_now = at("2026-03-01 09:05:07.042");
  // 09:05:07.042 is written as 09:05:07:042, with a colon before the milliseconds.
  const QString path = root() + QStringLiteral("01.03.2026/09.05.07/main.txt");
  TLogger log(path);
  log.WriteLine(QStringLiteral("Старт сервера"));
  m_now = at("2026-03-01 09:05:08.900");
  log.WriteLine(QStringLiteral("second"));
  EXPECT_EQ(LogFileLines(path), (QStringList{QStringLiteral("01.03.2026 09:05:07:042 # Старт сервера"),
                                        QStringLiteral("01.03.2026 09:05:08:900 # second")}));
}

TEST_F(LoggerTest, FirstLineAfterMidnightGoesToTheNewDaysFolder) {
  struct Case {
    const char* created;
    const char* written;
    const char* newFolder;  // empty: the line stays in the old file
  };
  // The first line of a later day goes to <root>/<dd.MM.yyyy>/00.00.00/ with the part after
  // start/10.00.00/ kept. The month case shows the day number alone does not decide. The last
  // case, still the same day at 23:59:59.999, keeps all three lines in the old file.
  const Case kCases[] = {
      {"2026-03-01 23:59:58.000", "2026-03-02 00:00:01.000", "02.03.2026/00.00.00"},
      {"2026-02-28 12:00:00.000", "2026-03-01 00:00:01.000", "01.03.2026/00.00.00"},
      // A logger that stayed silent for exactly a month still moves on.
      {"2026-03-05 12:00:00.000", "2026-04-05 08:00:00.000", "05.04.2026/00.00.00"},
      {"2026-03-05 00:00:00.000", "2026-03-05 23:59:59.999", ""},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.written);
    m_now = at(c.created);
    // A distinct name per case keeps earlier cases' files out of the counts.
    const QString rel = QStringLiteral("tcp/station %1.txt").arg(++n);
    const QString oldPath = root() + QStringLiteral("start/10.00.00/") + rel;
    TLogger log(oldPath);
    log.WriteLine(QStringLiteral("old day"));
    m_now = at(c.written);
    log.WriteLine(QStringLiteral("new day"));
    log.WriteLine(QStringLiteral("new day 2"));
    if (*c.newFolder) {
      const QString newPath = root() + QString::fromLatin1(c.newFolder) + QLatin1Char('/') + rel;
      EXPECT_EQ(log.FileName(), newPath);
      EXPECT_EQ(LogFileTexts(oldPath), QStringList{QStringLiteral("old day")});
      EXPECT_EQ(LogFileTexts(newPath), (QStringList{QStringLiteral("new day"), QStringLiteral("new day 2")}));
    } else {
      EXPECT_EQ(log.FileName(), oldPath);
      EXPECT_EQ(LogFileTexts(oldPath).size(), 3);
    }
  }
}

// Lines written together carry the times they happened; a batch that runs past midnight goes on
// in the new day's file, and a line older than the file in use stays in it.
TEST_F(LoggerTest, BatchKeepsEachLinesTimeAndMovesOnAtMidnight) {
  m_now = at("2026-03-01 23:59:00.000");
  const QString oldPath = root() + QStringLiteral("start/10.00.00/link.txt");
  TLogger log(oldPath);
  QStringList seen;
  log.SetOnLine([&](const QString& text, int quiet) { seen << QStringLiteral("%1:%2").arg(quiet).arg(text); });
  m_now = at("2026-03-02 00:00:05.000");  // the time of writing is not any line's time
  log.WriteLines({{ms("2026-03-01 23:59:59.250"), QStringLiteral("delivering"), 1},
                  {ms("2026-03-02 00:00:00.125"), QStringLiteral("delivered"), 1},
                  {ms("2026-03-02 00:00:00.500"), QStringLiteral("next"), 0}});
  // This line is older than the file now in use, yet it goes to the new day's file and not back to
  // the old one.
  log.WriteLines({{ms("2026-03-01 23:59:59.999"), QStringLiteral("late"), 1}});
  const QString newPath = root() + QStringLiteral("02.03.2026/00.00.00/link.txt");
  EXPECT_EQ(log.FileName(), newPath);
  EXPECT_EQ(LogFileLines(oldPath), QStringList{QStringLiteral("01.03.2026 23:59:59:250 # delivering")});
  EXPECT_EQ(LogFileLines(newPath), (QStringList{QStringLiteral("02.03.2026 00:00:00:125 # delivered"),
                                                QStringLiteral("02.03.2026 00:00:00:500 # next"),
                                                QStringLiteral("01.03.2026 23:59:59:999 # late")}));
  // OnLine sees each batch line with its quiet level, in order.
  EXPECT_EQ(seen, (QStringList{"1:delivering", "1:delivered", "0:next", "1:late"}));
}

// Stamps are the local time of the moment, on both sides of a change of the zone's offset.
TEST_F(LoggerTest, StampsFollowTheZonesOffsetChanges) {
  const QByteArray savedTz = qgetenv("TZ");
  // Setting TZ and calling tzset makes local-time conversion use this zone; it is put back
  // afterwards, or unset if it was unset.
  qputenv("TZ", "Europe/Berlin");
  tzset();
  const QString path = root() + QStringLiteral("dst/link.txt");
  {
    TLogger log(path);
    // At 01:00 UTC on 29 March the offset goes from +1 to +2, so 500 ms before is 01:59:59.500
    // local and 250 ms after is 03:00:00.250; at 01:00 UTC on 25 October it goes back, so 1 ms
    // before is 02:59:59.999 and the moment itself 02:00:00.000.
    const qint64 change = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 back = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
    log.WriteLines({{change - 500, QStringLiteral("winter"), 1},
                    {change + 250, QStringLiteral("summer"), 1},
                    {back - 1, QStringLiteral("summer again"), 1},
                    {back, QStringLiteral("winter again"), 1}});
  }
  if (savedTz.isNull()) qunsetenv("TZ");
  else qputenv("TZ", savedTz);
  tzset();
  // Each day's lines in that day's file.
  EXPECT_EQ(LogFileLines(root() + QStringLiteral("29.03.2026/00.00.00/link.txt")),
            (QStringList{QStringLiteral("29.03.2026 01:59:59:500 # winter"),
                         QStringLiteral("29.03.2026 03:00:00:250 # summer")}));
  EXPECT_EQ(LogFileLines(root() + QStringLiteral("25.10.2026/00.00.00/link.txt")),
            (QStringList{QStringLiteral("25.10.2026 02:59:59:999 # summer again"),
                         QStringLiteral("25.10.2026 02:00:00:000 # winter again")}));
}

TEST_F(LoggerTest, SwitchedOffWritesNoFileAndNoFolderOnMidnight) {
  const QString path = root() + QStringLiteral("a/b/off.txt");
  // With WriteLogs off neither the file nor a new day's folder appears.
  WriteLogs = false;
  TLogger log(path);
  log.WriteLine(QStringLiteral("nothing"));
  EXPECT_FALSE(QFile::exists(path));
  m_now = at("2026-03-02 00:00:01.000");
  log.WriteLine(QStringLiteral("nothing either"));
  EXPECT_FALSE(QDir(root() + QStringLiteral("02.03.2026")).exists());

  // Switched on while running: the logger picks its file up on the next SetFileName.
  m_now = at("2026-03-01 10:00:00.000");
  WriteLogs = true;
  // Turning WriteLogs on does not open the file by itself; only SetFileName does.
  log.WriteLine(QStringLiteral("no stream yet"));
  EXPECT_FALSE(QFile::exists(path));
  log.SetFileName(path);
  log.WriteLine(QStringLiteral("now"));
  EXPECT_EQ(LogFileTexts(path), QStringList{QStringLiteral("now")});
}

TEST_F(LoggerTest, ErrorTextWithLineBreaksIsOneLine) {
  const QString path = root() + QStringLiteral("err.txt");
  TLogger log(path);
  log.WriteErrorFrom(QStringLiteral("Lost connection\r\nto server\nat 'x'"), QStringLiteral("MyLoginDB"));
  log.WriteError(QStringLiteral("a\rb"));
  WriteRoutineError(log, QStringLiteral("MyExecSQL"), QStringLiteral("line1\r\nline2"));
  // WriteRoutineError frames its message with bars of 56 # signs.
  const QString bar(56, QLatin1Char('#'));
  // Each CR and each LF becomes a space, so CRLF leaves two spaces.
  EXPECT_EQ(LogFileTexts(path),
            (QStringList{QStringLiteral(" [ERROR] (MyLoginDB): Lost connection  to server at 'x'"),
                         QStringLiteral(" [ERROR]: a b"), bar,
                         QStringLiteral("!!! Ошибка (MyExecSQL): line1  line2"), bar}));
}

TEST_F(LoggerTest, FolderThatCannotBeMadeLeavesTheLoggerSilent) {
  // A plain file where a folder should be: no folder can be made below it, even by root.
  QFile blocker(root() + QStringLiteral("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = root() + QStringLiteral("blocker/sub/log.txt");
  TLogger log(path);
  int calls = 0;
  // Lines that cannot be written do not reach the callback either, and MoveLog to another path
  // under the plain file finds no folder either.
  log.SetOnLine([&](const QString&, int) { ++calls; });
  log.WriteLine(QStringLiteral("lost"));
  log.WriteErrorFrom(QStringLiteral("lost"), QStringLiteral("x"));
  log.MoveLog(root() + QStringLiteral("blocker/other/log.txt"));
  log.WriteLine(QStringLiteral("lost"));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(calls, 0);
}

TEST_F(LoggerTest, OnLineGetsTextAndQuietLevel) {
  TLogger log(root() + QStringLiteral("cb.txt"));
  QList<QPair<QString, int>> seen;
  log.SetOnLine([&](const QString& text, int quiet) {
    seen.append({text, quiet});
    // The callback may write to its own logger without dead-locking.
    if (quiet == 1) log.WriteLine(QStringLiteral("echo"), 2);
  });
  log.WriteLine(QStringLiteral("event"), 1);
  log.WriteErrorFrom(QStringLiteral("bad"), QStringLiteral("src"));
  // The echo written from inside the callback arrives before the next outer line, and the callback
  // gets the error in its formatted text with quiet level 0.
  const QList<QPair<QString, int>> expected{{QStringLiteral("event"), 1},
                                            {QStringLiteral("echo"), 2},
                                            {QStringLiteral(" [ERROR] (src): bad"), 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(LoggerTest, MoveLogTakesTheFileAlong) {
  const QString from = root() + QStringLiteral("DBLog.txt");
  const QString to = root() + QStringLiteral("01.03.2026/10.00.00/DBLog(01.03.2026 10.00.00).txt");
  TLogger log(from);
  log.WriteLine(QStringLiteral("before"));
  // MoveLog carries the lines already written into the new file and removes the old one.
  log.MoveLog(to);
  log.WriteLine(QStringLiteral("after"));
  EXPECT_FALSE(QFile::exists(from));
  EXPECT_EQ(LogFileTexts(to), (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
}

TEST_F(LoggerTest, ThreadsSharingALoggerNeverMixTheirLines) {
  SetLogClock({});  // the real clock: several threads read it at once
  const QString path = root() + QStringLiteral("shared.txt");
  TLogger log(path);
  constexpr int kThreads = 4, kEach = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Long lines written by four threads at once would show up torn or mixed if writes
      // interleaved.
      for (int i = 0; i < kEach; ++i) log.WriteLine(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
    });
  for (auto& t : threads) t.join();
  const QStringList lines = LogFileLines(path);
  // 4 threads of 300 lines give 1200 lines, each of which must match the full form.
  ASSERT_EQ(lines.size(), kThreads * kEach);
  const QRegularExpression form(QStringLiteral(
      "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3} # thread \\d line \\d+ x{40}$"));
  for (const QString& line : lines) ASSERT_TRUE(form.match(line).hasMatch()) << line.toStdString();
}

TEST_F(LoggerTest, DummyLoggerWritesNothing) {
  int calls = 0;
  // DummyLogger neither writes, creates anything under the root, has a file name, nor calls the
  // callback set on it.
  DummyLogger().SetOnLine([&](const QString&, int) { ++calls; });
  DummyLogger().WriteLine(QStringLiteral("x"));
  DummyLogger().WriteErrorFrom(QStringLiteral("x"), QStringLiteral("y"));
  DummyLogger().SetOnLine({});
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(DummyLogger().FileName().isEmpty());
  EXPECT_TRUE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
