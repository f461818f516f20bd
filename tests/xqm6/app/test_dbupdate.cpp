/*
 * Runs a four-statement script through the database-update window against a throwaway database;
 * the third statement is not valid SQL. The window's onScriptShown hook captures the editor text
 * and whether the table exists at the moment the script appears. The checks then cover both
 * inserts landing, the invalid statement listed among the errors, and the final heading.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "tests/support/testdb.h"
#include "xqm6/app/dbupdate.h"
#include "xqm6/app/session.h"

namespace {

// "Обновление базы из скрипта": the script is on screen before its first statement runs, and
// a failing statement is listed while the others still run.
TEST(DbUpdateWindow, ShowsTheScriptBeforeRunningIt) {
  TestDatabase db(QStringLiteral("dbupdate"));
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  ASSERT_TRUE(Session().conn.MyConnectDB(db.params())) << Session().conn.lastError().toStdString();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Update_MySQL.sql"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("create table upd_check (id integer);\ninsert into upd_check values (7);\nthis is not sql;\n"
            "insert into upd_check values (8);\n");
  }
  TFormDBUpdate w;
  w.show();
  QString shownBefore;
  // -2 is outside anything the count query returns, so a hook that never ran leaves a value the
  // check against 0 rejects.
  qint64 rowsBefore = -2;
  w.onScriptShown = [&] {
    shownBefore = w.script()->toPlainText();
    rowsBefore = db.scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = database() "
                                          "and table_name = 'upd_check'"));
  };
  ASSERT_TRUE(w.runUpdate(path));
  EXPECT_TRUE(shownBefore.contains(QStringLiteral("create table upd_check"))) << shownBefore.toStdString();
  // No table named upd_check when the script was shown means the display came before the create
  // statement ran.
  EXPECT_EQ(rowsBefore, 0);
  // Both inserts ran despite the invalid statement between them: 7 + 8 = 15.
  EXPECT_EQ(db.scalar(QStringLiteral("select sum(id) from upd_check")), 15);
  EXPECT_TRUE(w.errors()->toPlainText().contains(QStringLiteral("SQL Text=this is not sql")));
  EXPECT_EQ(w.heading()->text(), QStringLiteral("Обновление завершено!"));
  Session().conn.close();
}

}  // namespace
