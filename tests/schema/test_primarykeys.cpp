#include <QFile>
#include <gtest/gtest.h>

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "shared/db/sqlscript.h"
#include "tests/support/testdb.h"

// Every table has a primary key, on new databases and, through the console's update script, on
// databases made before sia and CNORD had one; what select * returns stays the same.
namespace {

const char* const kTablesWithoutKey =
    "select count(*) from information_schema.tables t where t.table_schema = database() and "
    "t.table_type = 'BASE TABLE' and not exists (select 1 from information_schema.table_constraints c "
    "where c.table_schema = t.table_schema and c.table_name = t.table_name and c.constraint_type = 'PRIMARY KEY')";

// The columns select * shows, out of the table's columns and the hidden key.
QStringList selectStarColumns(TDBConnection& conn, const QString& table) {
  TIterator it;
  if (!conn.open("select * from " + table, {}, &it)) return {};
  QStringList shown;
  for (const char* c : {"row_id", "sia", "id_mes", "ContactId", "CNord"})
    if (it.hasColumn(QString::fromLatin1(c))) shown << QString::fromLatin1(c);
  return shown;
}

bool runUpdateScript(TDBConnection& conn, QString* error) {
  QFile f(GX_BINARY_DIR "/xqm6/app/UpdateScript/Update_MySQL.sql");
  if (!f.open(QIODevice::ReadOnly)) {
    *error = f.fileName() + ": " + f.errorString();
    return false;
  }
  for (const QString& statement : SplitSqlScript(QString::fromUtf8(f.readAll()))) {
    if (!conn.exec(statement)) {
      *error = conn.lastError() + " in: " + statement.left(200);
      return false;
    }
  }
  return true;
}

TEST(PrimaryKeys, NewDatabaseHasThemEverywhere) {
  TestDatabase db("pk_new");
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  EXPECT_EQ(db.scalar(kTablesWithoutKey), 0);
  EXPECT_EQ(selectStarColumns(db.conn(), "sia"), QStringList({"sia", "id_mes"}));
  EXPECT_EQ(selectStarColumns(db.conn(), "CNORD"), QStringList({"ContactId", "CNord"}));
}

TEST(PrimaryKeys, UpdateScriptAddsThemToOldDatabases) {
  TestDatabase db("pk_old", false);
  ASSERT_TRUE(db.ok()) << db.error().toStdString();
  // The tables as they were, with rows (repeats included: no natural key can be assumed).
  for (const char* sql : {
           "CREATE TABLE sia (sia VARCHAR(16) NOT NULL, id_mes INTEGER NULL DEFAULT 0, KEY sia_code (sia)) "
           "ENGINE=InnoDB DEFAULT CHARSET cp1251",
           "CREATE TABLE CNORD (ContactId VARCHAR(16) NOT NULL, CNord VARCHAR(16) NULL, KEY cnord_cid (ContactId)) "
           "ENGINE=InnoDB DEFAULT CHARSET cp1251",
           "insert into sia (sia, id_mes) values ('BA', 1301), ('BA', 1301), ('FA', 1101)",
           "insert into CNORD values ('1130XX000', '0B'), ('1130XX000', '0B')"})
    ASSERT_TRUE(db.conn().exec(sql)) << db.conn().lastError().toStdString();
  for (int run = 0; run < 2; ++run) {  // the update script may run again
    SCOPED_TRACE(run);
    QString error;
    ASSERT_TRUE(runUpdateScript(db.conn(), &error)) << error.toStdString();
    EXPECT_EQ(db.scalar(kTablesWithoutKey), 0);
    EXPECT_EQ(db.scalar("select count(*) from sia where sia = 'BA' and id_mes = 1301"), 2);
    EXPECT_EQ(db.scalar("select count(*) from CNORD"), 2);
    EXPECT_EQ(selectStarColumns(db.conn(), "sia"), QStringList({"sia", "id_mes"}));
    EXPECT_EQ(selectStarColumns(db.conn(), "CNORD"), QStringList({"ContactId", "CNord"}));
  }
  // New rows take the next key without naming it.
  ASSERT_TRUE(db.conn().exec("insert into sia (sia, id_mes) values ('TA', 1301)"));
  EXPECT_EQ(db.scalar("select count(distinct row_id) from sia"), 4);
}

}  // namespace
