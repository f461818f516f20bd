/*
 * Tests schema completion in two steps. First, CreateTableItems splits a MySQL CREATE TABLE
 * statement into its items. Then a full copy of the fixture's Firebird database runs with
 * schemaDir set, and queries check the result. They expect tables and columns the fixture never
 * had, service rows added, and all copied rows kept. The copy must run to Outcome::Done before the
 * target is opened, and every check reads through one connection.
 */
#include <gtest/gtest.h>

#include "migrato/core/migrator.h"
#include "migrato/core/schemacompletion.h"
#include "tests/migrato/migratorun.h"
#include "tests/migrato/systemfixture.h"
#include "tests/shared/firebirdfixture.h"

namespace {

// Commas inside parentheses, as in DECIMAL(9,2) and s28(32), and inside quoted defaults such as
// 'a, b', must not split. The table options after the closing parenthesis are not items. The table
// name comes back through the pointer.
TEST(MigratoSchemaCompletion, CreateTableItemsSplitAtTopLevelCommas) {
  QString table;
  const QStringList items = CreateTableItems(
      QStringLiteral("CREATE TABLE IF NOT EXISTS obj (\n  id INTEGER NOT NULL,\n  name VARCHAR(64) NULL DEFAULT 'a, b',\n"
                     "  d DECIMAL(9,2) DEFAULT 0,\n  PRIMARY KEY (id),\n  KEY obj_s28 (s28(32))\n) ENGINE=InnoDB DEFAULT CHARSET cp1251"),
      &table);
  EXPECT_EQ(table, QStringLiteral("obj"));
  EXPECT_EQ(items, (QStringList{QStringLiteral("id INTEGER NOT NULL"), QStringLiteral("name VARCHAR(64) NULL DEFAULT 'a, b'"),
                                QStringLiteral("d DECIMAL(9,2) DEFAULT 0"), QStringLiteral("PRIMARY KEY (id)"),
                                QStringLiteral("KEY obj_s28 (s28(32))")}));
  // Any statement that is not CREATE TABLE yields an empty list.
  EXPECT_TRUE(CreateTableItems(QStringLiteral("INSERT IGNORE INTO obj VALUES (1)"), &table).isEmpty());
}

// A copy of an old installation ends as a database the programs can use at once.
TEST(MigratoSchemaCompletion, CopiedDatabaseGetsTheCurrentStructureWithoutLosingCopiedRows) {
  TestFirebirdDatabase fb;
  QString error;
  // Both error sources are joined, so a failure shows whichever one was set.
  ASSERT_TRUE(fb.ok() && FillSystemDatabase(fb, &error)) << (error + fb.error()).toStdString();
  MigratoTarget target(QStringLiteral("schema"));
  TMigratoSettings s = target.settings(fb.path());
  // The checks below need tables and columns the fixture schema lacks, such as dovuz_gateways and
  // sgn.uid. These can only come from the files under this folder.
  s.schemaDir = QStringLiteral(GX_SCHEMA_DIR);
  TMigrator migrator;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  // A true result from RunCopy only means the start succeeded. The outcome shows whether the run
  // itself finished.
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  const QString notes = migrator.notes().join(QLatin1Char('\n'));
  // The joined notes are printed on failure, so the offending note is visible.
  EXPECT_FALSE(notes.contains(QStringLiteral("Структура:"))) << notes.toStdString();
  auto my = target.connect();
  ASSERT_TRUE(my);
  struct Check {
    const char* what;
    const char* sql;
    std::optional<QString> value;
  };
  // The fixture has three SGN rows, so the count of rows with a null uid is 3. SUSER row 0 is in
  // the fixture but is dropped in the copy and must return. OBJ has no fixture row 0, so that row
  // can only come from the service rows. OBJ -1 and OBJGR 1 must keep the fixture's text.
  // STATISTICS holds one row per indexed column, so a count of 2 means sgn_obj_id spans two
  // columns.
  const Check kChecks[] = {
      {"a table the old database lacks", "select count(*) from dovuz_gateways", QStringLiteral("0")},
      {"console users", "select count(*) from web_users where username = 'root'", QStringLiteral("1")},
      {"a column the old table lacks", "select count(*) from sgn where uid is null", QStringLiteral("3")},
      {"its default", "select column_default from information_schema.COLUMNS where table_schema = database() and "
                      "table_name = 'obj' and column_name = 'inetPassword'", QStringLiteral("'?'")},
      {"an added column with its default", "select column_default from information_schema.COLUMNS where table_schema = database() and "
                                           "table_name = 'sgn' and column_name = 'id_ppl'", QStringLiteral("-1")},
      {"a default on a copied column", "select column_default from information_schema.COLUMNS where table_schema = database() and "
                                       "table_name = 'sgn' and column_name = 'ZONA'", QStringLiteral("0")},
      {"a default on a copied column", "select column_default from information_schema.COLUMNS where table_schema = database() and "
                                       "table_name = 'obj' and column_name = 'ID_OBJGR'", QStringLiteral("1")},
      {"an index of the current structure", "select count(*) from information_schema.STATISTICS where table_schema = database() and "
                                            "table_name = 'sgn' and index_name = 'sgn_obj_id'", QStringLiteral("2")},
      {"copied rows win over service rows", "select obj from obj where id = -1", QStringLiteral("Нет объекта")},
      {"copied group 1 keeps its name", "select text from objgr where id = 1", QStringLiteral("Город")},
      {"a service row the copy dropped by rule is back", "select count(*) from suser where id = 0", QStringLiteral("1")},
      {"a missing service row arrives", "select count(*) from obj where id = 0", QStringLiteral("1")},
      {"the message dictionary", "select count(*) > 100 from mes", QStringLiteral("1")},
      {"copied rows stay", "select count(*) from sgn", QStringLiteral("3")},
  };
  for (const Check& k : kChecks) {
    SCOPED_TRACE(k.what);
    // MyValue returns text, so counts compare as strings such as "3". The comparison count(*) >
    // 100 compares as "1".
    EXPECT_EQ(MyValue(*my, QString::fromUtf8(k.sql)), k.value);
  }
  // The receiving server's event insert works on the copy.
  EXPECT_TRUE(my->exec(QStringLiteral("insert into sgn(id_mes, id_obj, sdate, real_date, phone, prim, id_pr, str1, str2, id_ppl, id_zon, "
                                      "zona, razdel, comn, rid, RECEIVERN, LINEN) values(1101, 1, now(), now(), '+7', 'Пожар', 1, "
                                      "'', '', -1, -1, 1, 1, 'COM1', 0, 1, 1)")))
      << my->lastError().toStdString();
}

}  // namespace
