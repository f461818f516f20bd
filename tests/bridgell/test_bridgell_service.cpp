// The bridgell program itself: started with its settings file against a test database, stopped
// with SIGTERM, in the documented order.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/testdb.h"

namespace {

// An empty result when the file cannot be opened lets waitForLog keep polling until the service
// creates the log.
QString readLog(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Re-reads the whole log every 50 ms until the text appears; returns false once more than ms
// milliseconds have passed.
bool waitForLog(const QString& path, const QString& text, int ms) {
  QElapsedTimer t;
  t.start();
  while (!readLog(path).contains(text)) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(50);
  }
  return true;
}

TEST(BridgellProgram, StartsWithItsSettingsAndStopsInOrderOnSigterm) {
  TestDatabase db(QStringLiteral("bridgellsvc"));
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  QTemporaryDir dir;
  const TDBParams p = db.params();
  const QString iniPath = dir.filePath(QStringLiteral("Bridgell.ini"));
  {
    // The file uses CRLF line ends. alive_period, fail_count and scan_days are below their allowed
    // ranges, and the settings line checked later expects 10, 1 and 0. The arg calls fill %1–%2,
    // then %3, then %4–%6.
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Values the service must clamp, and a log folder written with a Windows separator.
    ini.write(QStringLiteral("[main]\r\nlog_dir=%1\\\r\nalive_period=5\r\nfail_count=0\r\nscan_days=-4\r\n"
                             "guid=5A5A5A5A-0000-1111-2222-333333333333\r\n"
                             "[db]\r\nhost=%2\r\nport=%3\r\nname=%4\r\nuser=%5\r\npassword=%6\r\n")
                  .arg(dir.path(), p.host)
                  .arg(p.port)
                  .arg(p.database, p.user, p.password)
                  .toUtf8());
  }
  const QString logPath = dir.filePath(QStringLiteral("Bridgell.log"));

  QProcess proc;
  // The child's output goes to the test's console. The second process keeps the default mode so
  // that its stderr can be read.
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.start(QStringLiteral(GX_BINARY_DIR "/bridgell/bridgell"), {QStringLiteral("--config"), iniPath});
  ASSERT_TRUE(proc.waitForStarted(10000));
  // Each step waits up to 60 s, in this order: the scanner has read its starting point, then the
  // watchdog reports its database state, then the connection is made.
  ASSERT_TRUE(waitForLog(logPath, QStringLiteral("TDovuzSGNScanner: last processed sgn_id=0"), 60000))
      << readLog(logPath).toStdString();
  ASSERT_TRUE(waitForLog(logPath, QStringLiteral("WATCHDOG: no connection with database"), 60000));
  ASSERT_TRUE(waitForLog(logPath, QStringLiteral("Connected to database"), 60000));

  // A second copy for the same database refuses to run.
  QProcess second;
  second.start(QStringLiteral(GX_BINARY_DIR "/bridgell/bridgell"), {QStringLiteral("--config"), iniPath});
  ASSERT_TRUE(second.waitForFinished(30000));
  // A second copy against the same database exits with code 3 and names the running copy on
  // stderr.
  EXPECT_EQ(second.exitCode(), 3);
  EXPECT_TRUE(second.readAllStandardError().contains("another bridgell"));

  // On Unix, terminate sends SIGTERM, which the service must handle by stopping normally with exit
  // code 0.
  proc.terminate();  // SIGTERM
  ASSERT_TRUE(proc.waitForFinished(30000));
  EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc.exitCode(), 0);

  const QString log = readLog(logPath);
  const QStringList order = {
      QStringLiteral("starting Bridgell v.1.2..."),
      QStringLiteral("settings: alive_period=10, fail_count=1, scan_days=0, replace_unknown_guid=1"),
      QStringLiteral("total acid=>dovuz code pairs: 0"),
      QStringLiteral("creating threads..."),
      QStringLiteral("starting threads..."),
      QStringLiteral("service started"),
      QStringLiteral("stopping service..."),
      QStringLiteral("terminating threads..."),
      QStringLiteral("releasing threads..."),
      QStringLiteral("service stopped"),
  };
  // at only moves forward, so each line must appear after the one before it. A missing line leaves
  // at unchanged, so the later lines are still checked.
  qsizetype at = 0;
  for (const QString& line : order) {
    const qsizetype found = log.indexOf(line, at);
    EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\n" << log.toStdString();
    if (found >= 0) at = found;
  }
  // Every worker ended after it was told to and before the service said it had stopped (a
  // worker wakes at once when told, so its line may come before "releasing threads...").
  const qsizetype told = log.indexOf(QStringLiteral("terminating threads..."));
  const qsizetype stopped = log.indexOf(QStringLiteral("service stopped"));
  for (const char* worker : {"TDovuzInfoReader: stopped", "TDovuzEventReader: stopped", "TDovuzSGNScanner: stopped"}) {
    const qsizetype i = log.indexOf(QLatin1String(worker));
    EXPECT_TRUE(i > told && i < stopped) << worker;
  }

  // Log lines end with CRLF. The first line is "*"; every later line starts with a dd.MM.yyyy
  // hh:mm:ss stamp, a tab and a non-space character.
  const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), QStringLiteral("*"));
  const QRegularExpression entry(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\t\\S"));
  for (int i = 1; i < lines.size(); ++i) EXPECT_TRUE(entry.match(lines[i]).hasMatch()) << lines[i].toStdString();
  // The password written into the ini must not appear anywhere in the log.
  EXPECT_FALSE(log.contains(p.password)) << "the database password reached the log";
}

}  // namespace
