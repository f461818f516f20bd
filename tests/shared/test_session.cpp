/*
 * Tests the thread-session helpers MyCreateDataBaseForThread, MyFreeDataBaseForThread and
 * MyLoginDB against the suite database, checking the exact lines they write to a log file in a
 * per-test temporary directory. SetUp saves the process-wide parameters, and TearDown restores
 * them, because one test changes them through SetProcessDBParams.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "shared/db/session.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"
#include "tests/support/logfile.h"

namespace {

const QString kBegin = QStringLiteral("BEGIN: MyCreateDataBaseForThread - Создаем базу данных");
const QString kEnd = QStringLiteral("END: MyCreateDataBaseForThread - Создаем базу данных");
const QString kBar(56, QLatin1Char('#'));

class SessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("session"), false); }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    ASSERT_TRUE(m_dir.isValid());
    // Saved so that TearDown can put the process-wide parameters back, whatever a test set.
    m_saved = ProcessDBParams();
  }
  void TearDown() override { SetProcessDBParams(m_saved); }
  QStringList texts() const { return LogFileTexts(m_dir.filePath(QStringLiteral("thread.txt"))); }

  static TestDatabase* db;
  QTemporaryDir m_dir;
  // Declared after m_dir, so the directory exists before the logger is built with a path inside
  // it.
  TLogger m_log{m_dir.filePath(QStringLiteral("thread.txt"))};
  TDBParams m_saved;
};
TestDatabase* SessionTest::db = nullptr;

TEST_F(SessionTest, CreatesAndFreesAThreadsOwnConnection) {
  std::unique_ptr<TDBConnection> conn;
  ASSERT_TRUE(MyCreateDataBaseForThread(conn, m_log, db->params()));
  ASSERT_TRUE(conn);
  EXPECT_TRUE(conn->exec(QStringLiteral("select 1")));
  EXPECT_TRUE(MyFreeDataBaseForThread(conn, m_log));
  EXPECT_EQ(conn, nullptr);
  // The second free still writes its BEGIN and END lines, which is why the expected log holds that
  // pair twice.
  EXPECT_TRUE(MyFreeDataBaseForThread(conn, m_log));  // freeing twice is harmless
  EXPECT_EQ(texts(), (QStringList{kBegin, kEnd,
                                  QStringLiteral("BEGIN: MyFreeDataBaseForThread - Освобождаем базу данных"),
                                  QStringLiteral("END: MyFreeDataBaseForThread - Освобождаем базу данных"),
                                  QStringLiteral("BEGIN: MyFreeDataBaseForThread - Освобождаем базу данных"),
                                  QStringLiteral("END: MyFreeDataBaseForThread - Освобождаем базу данных")}));
}

TEST_F(SessionTest, AFailedLoginIsLoggedAsANumberedErrorBlockAndLeavesNothing) {
  struct Case {
    const char* what;
    TDBParams params;
    const char* inMessage;
  };
  TDBParams wrongPassword = db->params();
  wrongPassword.password = QStringLiteral("wrong");
  TDBParams noSuchDatabase = db->params();
  noSuchDatabase.database = QStringLiteral("gxt_no_such_database");
  TDBParams nobodyListens = db->params();
  // Port 1 is expected to have no listener, so the connect attempt is refused.
  nobodyListens.port = 1;
  const Case kCases[] = {
      {"wrong password", wrongPassword, "Access denied"},
      {"no such database", noSuchDatabase, "gxt_no_such_database"},
      {"nobody listens", nobodyListens, "127.0.0.1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Removing the file and setting the name again gives each case an empty log, so the line count
    // below applies to that case alone.
    QFile::remove(m_dir.filePath(QStringLiteral("thread.txt")));
    m_log.SetFileName(m_dir.filePath(QStringLiteral("thread.txt")));
    std::unique_ptr<TDBConnection> conn;
    EXPECT_FALSE(MyCreateDataBaseForThread(conn, m_log, c.params));
    EXPECT_EQ(conn, nullptr);
    const QStringList t = texts();
    // A failed create logs BEGIN, then a bar-framed error block, and no END line: exactly four
    // lines.
    ASSERT_EQ(t.size(), 4) << t.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(t[0], kBegin);
    EXPECT_EQ(t[1], kBar);
    EXPECT_TRUE(t[2].startsWith(QStringLiteral("!!! Ошибка (MyCreateDataBaseForThread 4): "))) << t[2].toStdString();
    EXPECT_TRUE(t[2].contains(QString::fromLatin1(c.inMessage))) << t[2].toStdString();
    EXPECT_EQ(t[3], kBar);
  }
}

TEST_F(SessionTest, ProcessWideParametersServeSessionsAndLogin) {
  SetProcessDBParams(db->params());
  std::unique_ptr<TDBConnection> conn;
  // With no parameters passed, the helper uses the ones set for the whole process.
  ASSERT_TRUE(MyCreateDataBaseForThread(conn, m_log));
  EXPECT_TRUE(conn->exec(QStringLiteral("select 1")));
  MyFreeDataBaseForThread(conn, m_log);

  TDBConnection c;
  EXPECT_TRUE(MyLoginDB(c, m_log));
  EXPECT_TRUE(c.isConnected());

  TDBParams bad = db->params();
  bad.password = QStringLiteral("wrong");
  // Switching to a wrong password for the whole process makes the next MyLoginDB fail.
  SetProcessDBParams(bad);
  TDBConnection refused;
  EXPECT_FALSE(MyLoginDB(refused, m_log));
  const QStringList t = texts();
  ASSERT_GE(t.size(), 2);
  // The login logs its intent line first, then one error line holding the server's error number
  // 1045.
  EXPECT_EQ(t[t.size() - 2], QStringLiteral("MyLoginDB - Подключаемся к базе данных"));
  EXPECT_TRUE(t.last().startsWith(QStringLiteral(" [ERROR] (MyLoginDB): #1045 Access denied"))) << t.last().toStdString();
}

}  // namespace
