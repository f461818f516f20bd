#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QFile>

#include "tests/support/testdb.h"
#include "xqm6/core/scriptrunner.h"

namespace {
QStringList tables(TestDatabase& db) {
  QStringList out;
  TIterator it = db.conn().select("show tables");
  if (it.next()) {
    do out << it.getString(0).toLower();
    while (it.next());
  }
  out.sort();
  return out;
}
}  // namespace

// The update script beside the program is built from schema/: on an empty database it makes the
// same tables, and a second run finds nothing to do and fails nothing.
TEST(UpdateScript, BringsAnEmptyDatabaseToTheSchemaAndCanRunTwice) {
  const QString script = QStringLiteral(GX_BINARY_DIR "/xqm6/app/UpdateScript/Update_MySQL.sql");
  ASSERT_TRUE(QFile::exists(script));
  TestDatabase reference("xqm6ref");
  TestDatabase empty("xqm6upd", false);
  ASSERT_TRUE(reference.ok() && empty.ok());

  TScriptResult r = RunSqlScriptFile(empty.conn(), script);
  ASSERT_TRUE(r.loaded) << r.loadError.toStdString();
  EXPECT_TRUE(r.errors.isEmpty()) << r.errors.value(0).error.toStdString() << "\n" << r.errors.value(0).sql.toStdString();
  EXPECT_EQ(tables(empty), tables(reference));
  EXPECT_EQ(empty.scalar("select count(*) from web_users where username = 'root'"), 1);

  r = RunSqlScriptFile(empty.conn(), script);
  EXPECT_TRUE(r.errors.isEmpty()) << r.errors.value(0).error.toStdString();
  EXPECT_EQ(empty.scalar("select count(*) from web_users where username = 'root'"), 1);
}
