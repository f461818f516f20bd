/*
 * Starts a scratch MariaDB server and holds four kinds of connection to it: a plain TDBConnection,
 * a TDBManager used through MyExecSQL and MyOpenIterator, a TDBConnectionPool, and a thread
 * session from MyCreateDataBaseForThread. The server is stopped and started again. While it is
 * down, each call must fail, and the manager and session routines must write bar-framed error
 * blocks to the log. After the restart, the same objects, not rebuilt, must succeed again.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "shared/db/connectionpool.h"
#include "shared/db/dbmanager.h"
#include "shared/db/session.h"
#include "shared/log/logger.h"
#include "tests/support/scratchserver.h"
#include "tests/support/logfile.h"

namespace {

// The separator line that frames each logged error block: 56 '#' characters.
const QString kBar(56, QLatin1Char('#'));


// True when the log holds "!!! Ошибка (" + routine + "): ..." between two lines of 56 "#".
bool hasErrorBlock(const QStringList& texts, const QString& routine) {
  // The routine name is escaped, so a name with a space and digits, such as
  // "MyCreateDataBaseForThread 4", matches literally.
  const QRegularExpression head(QStringLiteral("^!!! Ошибка \\(") + QRegularExpression::escape(routine) +
                                QStringLiteral("\\): .+"));
  // Starting at 1 and stopping one line before the end keeps both neighbours in range; a log of
  // fewer than three lines gives false.
  for (qsizetype i = 1; i + 1 < texts.size(); ++i)
    if (head.match(texts[i]).hasMatch() && texts[i - 1] == kBar && texts[i + 1] == kBar) return true;
  return false;
}

// Every kind of connection the programs hold, taken through a stop and a restart of the server.
TEST(ServerLossTest, RoutinesFailAndLogWhileTheServerIsDownAndWorkAgainAfterItsRestart) {
  ScratchMariaDb server;
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  {
    // The admin connection lives only in this block, closing once the database and table exist.
    TDBConnection admin;
    ASSERT_TRUE(admin.MyConnectDB(server.params()));
    ASSERT_TRUE(admin.exec(QStringLiteral("create database loss default charset cp1251")));
    ASSERT_TRUE(admin.exec(QStringLiteral("create table loss.t (id integer auto_increment primary key, who varchar(20))")));
  }
  const TDBParams params = server.params(QStringLiteral("loss"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("DBLog.txt"));
  TLogger log(path);

  TDBConnection direct;
  ASSERT_TRUE(direct.MyConnectDB(params));
  TDBManager manager(10, log, params);
  TDBConnectionPool pool(params);
  std::unique_ptr<TDBConnection> session;
  ASSERT_TRUE(MyCreateDataBaseForThread(session, log, params));

  // The four inserts run in a fixed order and return one flag per connection kind, so a mismatch
  // shows which kind failed.
  const auto insertAll = [&](const char* tag) {
    const TSqlParams p{{QStringLiteral("w"), QString::fromLatin1(tag)}};
    const QString sql = QStringLiteral("insert into t(who) values(:w)");
    return std::vector<bool>{direct.exec(sql, p), MyExecSQL(manager, sql, p), pool.execute(sql, p),
                             session->exec(sql, p)};
  };
  ASSERT_EQ(insertAll("before"), std::vector<bool>(4, true));

  ASSERT_TRUE(server.stop());
  EXPECT_EQ(insertAll("down"), std::vector<bool>(4, false));
  EXPECT_FALSE(direct.lastError().isEmpty());
  // ok starts true, so a false value afterwards can only come from MyOpenIterator.
  bool ok = true;
  EXPECT_FALSE(MyOpenIterator(manager, QStringLiteral("select * from t"), {}, &ok).next());
  EXPECT_FALSE(ok);
  std::unique_ptr<TDBConnection> refused;
  EXPECT_FALSE(MyCreateDataBaseForThread(refused, log, params));
  // On failure, the out parameter stays null rather than holding a half-made connection.
  EXPECT_EQ(refused, nullptr);
  const QStringList texts = LogFileTexts(path);
  EXPECT_TRUE(hasErrorBlock(texts, QStringLiteral("MyExecSQL"))) << texts.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(hasErrorBlock(texts, QStringLiteral("MyOpenIterator")));
  EXPECT_TRUE(hasErrorBlock(texts, QStringLiteral("MyCreateDataBaseForThread 4")));

  // The same objects, without being made anew, work once the server is back.
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  EXPECT_EQ(insertAll("after"), std::vector<bool>(4, true));
  TIterator it = MyOpenIterator(manager, QStringLiteral("select who, count(*) n from t group by who order by who"), {}, &ok);
  ASSERT_TRUE(ok);
  QStringList rows;
  while (it.next()) rows << it.getString(QStringLiteral("who")) + QLatin1Char('=') + it.getString(QStringLiteral("n"));
  // Each kind inserted once before the stop and once after the restart, giving 4 each; no "down"
  // rows exist. "after" sorts before "before".
  EXPECT_EQ(rows, (QStringList{QStringLiteral("after=4"), QStringLiteral("before=4")}));
  // The pointer that was refused while the server was down can be filled once it is back.
  ASSERT_TRUE(MyCreateDataBaseForThread(refused, log, params));
  MyFreeDataBaseForThread(refused, log);
  MyFreeDataBaseForThread(session, log);
}

}  // namespace
