/*
 * Copies a Firebird test database into fresh MySQL schemas with TMigrator and checks the result in
 * several ways: values read back by SQL, every table compared row by row under the copier's rules,
 * the per-table summaries, and the structure seen in information_schema. It also covers the
 * options for filling history, copying objects only and running user commands. Further tests cover
 * checks at start, a failing load, a stop in the middle of a big table and dialect 3 types. Each
 * fixture class builds its Firebird database once in SetUpTestSuite and fails every test in SetUp
 * if that went wrong. Most tests follow the same order: settings from a MigratoTarget, RunCopy,
 * outcome check, then reads through target.connect().
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "migrato/core/metadata.h"
#include "migrato/core/migrator.h"
#include "migrato/core/names.h"
#include "migrato/core/tableplan.h"
#include "migrato/core/texts.h"
#include "shared/db/firebirdprovider.h"
#include "tests/migrato/migratorun.h"
#include "tests/migrato/systemfixture.h"
#include "tests/shared/firebirdfixture.h"

namespace {

using Load = TMigratoSettings::LoadMode;

// The Firebird fixture is only read by the copies, so one serves the whole suite.
class MigratorTest : public ::testing::Test {
 protected:
  // fb is made before any test. fixtureOk becomes true only if the database opened and
  // FillSystemDatabase succeeded; otherwise fixtureError keeps the reason from whichever step
  // failed.
  static void SetUpTestSuite() {
    fb = new TestFirebirdDatabase();
    if (fb->ok()) fixtureOk = FillSystemDatabase(*fb, &fixtureError);
    else fixtureError = fb->error();
  }
  static void TearDownTestSuite() { delete fb; }
  // Each test stops here with the stored error rather than running against a missing or
  // half-filled database.
  void SetUp() override { ASSERT_TRUE(fixtureOk) << fixtureError.toStdString(); }

  static TestFirebirdDatabase* fb;
  static bool fixtureOk;
  static QString fixtureError;
};
TestFirebirdDatabase* MigratorTest::fb = nullptr;
bool MigratorTest::fixtureOk = false;
QString MigratorTest::fixtureError;

// Marks NULL in compared rows with a value unlike the text NULL or an empty text, so a NULL on one
// side does not match such texts on the other.
const QByteArray kNull("\x01NULL");

// A value as the comparison sees it on both sides.
QByteArray canonical(const TPlannedColumn& c, const std::optional<QByteArray>& v) {
  if (!v) return kNull;
  switch (c.type.kind) {
    // Floats are compared after a round trip through double with 17 significant digits, so "1.50"
    // from one side and "1.5" from the other both become 1.5.
    case TValueKind::Float: return QByteArray::number(v->toDouble(), 'g', 17);
    // Only the first 19 characters, date and time to the second, take part. So "2001-02-03
    // 04:05:06.1234" compares as "2001-02-03 04:05:06".
    case TValueKind::DateTime: return v->left(19);
    // Hours, minutes and seconds are 8 characters, so any fraction is dropped.
    case TValueKind::Time: return v->left(8);
    case TValueKind::Text:
      // Trailing spaces are stripped on both sides, so a padded source value and an unpadded copy
      // compare equal.
      if (c.source.type == 14) {  // CHAR: MySQL hands it back without the padding
        QByteArray t = *v;
        while (t.endsWith(' ')) t.chop(1);
        return t;
      }
      return *v;
    default: return *v;
  }
}

// Every row of every Firebird table, with the copier's rules applied, against the MySQL table.
void expectTablesEqual(TDBConnection& fbConn, TDBConnection& my, bool objectsOnly) {
  QList<TFbTable> tables;
  QString error;
  ASSERT_TRUE(fbmeta::ReadDatabase(fbConn, &tables, &error)) << error.toStdString();
  // The plan gives each column's rules and the MySQL table name, so expectations follow the same
  // rules the copier applies.
  for (const TTablePlan& plan : PlanTables(tables)) {
    SCOPED_TRACE(plan.source.name.toStdString());
    QStringList columns;
    for (const TPlannedColumn& c : plan.columns) columns << c.source.name;
    // Both SELECTs list the columns in plan order, so index i is the same column on each side and
    // in plan.columns.
    TIterator source = fbConn.select(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), plan.source.name));
    ASSERT_TRUE(fbConn.lastError().isEmpty()) << fbConn.lastError().toStdString();
    QStringList myColumns;
    for (const QString& c : columns) myColumns << MySqlName(c);
    TIterator target = my.select(QStringLiteral("SELECT %1 FROM %2").arg(myColumns.join(QStringLiteral(", ")), MySqlName(plan.mysqlName)));
    ASSERT_TRUE(my.lastError().isEmpty()) << my.lastError().toStdString();

    std::vector<QList<QByteArray>> expected, actual;
    // With objectsOnly the three event tables are expected empty, so no source rows are collected
    // for them.
    if (!(objectsOnly && (plan.source.name == QLatin1String("SGN") || plan.source.name == QLatin1String("ARC") ||
                          plan.source.name == QLatin1String("SMSOUT")))) {
      for (const auto& row : source.result()->rows) {
        QList<QByteArray> values;
        bool dropped = false;
        for (qsizetype i = 0; i < plan.columns.size(); ++i) {
          const TPlannedColumn& c = plan.columns[i];
          std::optional<QByteArray> v = row[static_cast<size_t>(i)];
          // The drop test reads the raw value before the -1 rule may change it. A 0 in a
          // zeroDropsRow column removes the whole row from the expected set, while a 0 in a
          // zeroBecomesMinusOne column is expected as "-1".
          if (v && *v == "0" && c.zeroDropsRow) dropped = true;
          if (v && *v == "0" && c.zeroBecomesMinusOne) v = QByteArrayLiteral("-1");
          values << canonical(c, v);
        }
        if (!dropped) expected.push_back(values);
      }
    }
    for (const auto& row : target.result()->rows) {
      QList<QByteArray> values;
      for (qsizetype i = 0; i < plan.columns.size(); ++i) values << canonical(plan.columns[i], row[static_cast<size_t>(i)]);
      actual.push_back(values);
    }
    // Neither SELECT orders its rows, so both lists are sorted before comparing; duplicates still
    // count.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
  }
}

struct ValueCheck {
  const char* what;
  const char* sql;                 // on the MySQL copy
  std::optional<QString> value;    // nullopt: NULL or no row
};

// One check per kind of value and per rule, read back from MySQL.
const ValueCheck kValueChecks[] = {
    {"a date of 1950 keeps its century", "select d3 from obj where id = 1", QStringLiteral("1950-05-06 00:00:00")},
    {"a date after 2069 keeps its century", "select d1 from obj where id = 2", QStringLiteral("2075-12-31 23:59:59")},
    {"tab, CR LF and backslash inside a text", "select s8 from obj where id = 1",
     QStringLiteral("Подъезд\tсо двора\r\nКод: 12\\34")},
    {"a line feed inside a text", "select s8 from obj where id = 2", QStringLiteral("строка1\nстрока2")},
    {"a backslash inside a text", "select obj from obj where id = 2", QStringLiteral("Клиент\\Тест")},
    {"Cyrillic and the number sign", "select obj from obj where id = 1", QStringLiteral("Объект №1")},
    {"a NULL text stays NULL", "select s17 from obj where id = 2", std::nullopt},
    {"a NULL double stays NULL", "select lat from obj where id = 2", std::nullopt},
    {"an empty text stays empty", "select s8 from obj where id = 9999", QString()},
    {"a double", "select lon from obj where id = 1", QStringLiteral("30.308611")},
    {"root group 0 becomes -1", "select text from objgr where id = -1", QStringLiteral("Все группы")},
    {"its owner 0 becomes -1", "select owner from objgr where id = -1", QStringLiteral("-1")},
    {"OBJGR.OWNER 0 becomes -1", "select owner from objgr where id = 1", QStringLiteral("-1")},
    {"OBJ.ID_OBJGR 0 becomes -1", "select id_objgr from obj where id = 1", QStringLiteral("-1")},
    {"SUSER_ON_OBJGR.ID_OBJGR 0 becomes -1", "select id_objgr from suser_on_objgr where id = 1", QStringLiteral("-1")},
    {"MOBILE_ZONE.ID_OBJGR 0 becomes -1", "select id_objgr from mobile_zone where id = 1", QStringLiteral("-1")},
    {"SGN.ID_MES 0 becomes -1", "select id_mes from sgn where id = 1", QStringLiteral("-1")},
    {"ARC.ID_MES 0 stays 0", "select id_mes from arc where id = 1", QStringLiteral("0")},
    {"OBJ.ID -1 stays", "select obj from obj where id = -1", QStringLiteral("Нет объекта")},
    {"ID 0 of a generator table is dropped (SUSER)", "select count(*) from suser where id = 0", QStringLiteral("0")},
    {"ID 0 of a generator table is dropped (ZON)", "select count(*) from zon where id = 0", QStringLiteral("0")},
    {"a table keyed by three columns", "select text from zone where id_obj = 1 and n_razdel = 1 and n = 2", QStringLiteral("Окно")},
    {"a table without any key", "select count(*) from calls_log", QStringLiteral("3")},
    {"a text blob", "select note from calls_log where phone = '+79001234567'", QStringLiteral("Звонок\tпринят\\")},
    {"SMALLINT", "select c_small from types where id = 1", QStringLiteral("-32768")},
    {"FLOAT", "select c_float from types where id = 1", QStringLiteral("1.5")},
    {"NUMERIC(4,2)", "select c_n4 from types where id = 1", QStringLiteral("-1.05")},
    {"NUMERIC(9,3)", "select c_n9 from types where id = 1", QStringLiteral("0.007")},
    {"NUMERIC(15,2), a double in dialect 1", "select c_n15 from types where id = 1", QStringLiteral("1234567.89")},
    {"DECIMAL(18,4)", "select c_d18 from types where id = 1", QStringLiteral("-2.5000")},
    {"DATE of dialect 1 with its time", "select c_date from types where id = 1", QStringLiteral("1950-03-04 05:06:07")},
    {"CHAR", "select c_char from types where id = 1", QStringLiteral("Дом")},
    {"binary blob", "select hex(c_blob) from types where id = 1", QStringLiteral("DEADBEEF00")},
    {"binary CHAR", "select hex(c_octets) from types where id = 1", QStringLiteral("00FF0A41")},
    {"BOOLEAN", "select c_bool from types where id = 1", QStringLiteral("1")},
    {"NULL blob", "select c_blob from types where id = 2", std::nullopt},
    {"NULL boolean", "select c_bool from types where id = 2", std::nullopt},
    {"history: a complete record merged", "select concat_ws('|', id_obj, rec_date, rid, rec_type, lat, lon, spd, power, "
                                          "d1, d2, d3, d4, d5, d6, an1, an2, car_power) from RECORDS where id = 1",
     QStringLiteral("1|2075-01-01 01:01:01|7|1|59.5|30.25|60.5|12|1|0|1|0|1|0|100|200|13")},
    {"history: 1950", "select rec_date from RECORDS where id = 2", QStringLiteral("1950-02-02 02:02:02")},
    {"history: a NULL inside a present part stays NULL", "select spd from RECORDS where id = 5", std::nullopt},
    {"history: incomplete records are left out", "select count(*) from RECORDS where id in (3, 4, 6)", QStringLiteral("0")},
};

TEST_F(MigratorTest, EveryRowArrivesAsItsSourceByTheRules) {
  // The copy runs once per load mode, each with its own MigratoTarget, and both must satisfy the
  // same checks.
  for (Load load : {Load::LoadData, Load::Insert}) {
    SCOPED_TRACE(load == Load::LoadData ? "LOAD DATA" : "INSERT");
    MigratoTarget target(QStringLiteral("full"));
    TMigratoSettings s = target.settings(fb->path());
    s.loadMode = load;
    s.pageRows = 2;  // several key ranges even for these small tables
    // batchRows 3 against pageRows 2 makes batches span page borders.
    s.batchRows = 3;
    TMigrator migrator;
    QString error;
    ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
    ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
    // The last progress action left after a finished copy is the done text.
    EXPECT_EQ(migrator.progress().peek().action, migrato_text::kDone);

    auto my = target.connect();
    ASSERT_TRUE(my);
    for (const ValueCheck& k : kValueChecks) {
      SCOPED_TRACE(k.what);
      EXPECT_EQ(MyValue(*my, QString::fromUtf8(k.sql)), k.value);
    }
    auto reader = fb->connect();
    // Besides the chosen values, every row of every planned table must match its source.
    expectTablesEqual(*reader, *my, false);

    // The report: both sides agree everywhere, the rules' drops are counted, no value was lost.
    QHash<QString, TTableSummary> byTable;
    for (const TTableSummary& t : migrator.summaries()) byTable.insert(t.table, t);
    for (const TTableSummary& t : migrator.summaries()) {
      SCOPED_TRACE(t.table.toStdString());
      // Per table, countsAgree must hold, no value was made NULL and no warning was raised.
      EXPECT_TRUE(t.countsAgree());
      EXPECT_EQ(t.nulled, 0);
      EXPECT_EQ(t.warnings, 0);
    }
    // Only the ID 0 row of suser and of zon is dropped, one each, matching the value checks that
    // find no ID 0 there.
    EXPECT_EQ(byTable.value(QStringLiteral("suser")).dropped, 1);
    EXPECT_EQ(byTable.value(QStringLiteral("zon")).dropped, 1);
    // RECORDS merges the history parts: complete records are written and every incomplete one is
    // counted as dropped, so written plus dropped equals kAllRecords.
    EXPECT_EQ(byTable.value(QStringLiteral("RECORDS")).written, kCompleteRecords.size());
    EXPECT_EQ(byTable.value(QStringLiteral("RECORDS")).dropped, kAllRecords.size() - kCompleteRecords.size());
    // obj keeps all 4 rows, the ID -1 row among them.
    EXPECT_EQ(byTable.value(QStringLiteral("obj")).written, 4);

    // No data file stays behind.
    EXPECT_TRUE(QDir(target.tempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
  }
}

TEST_F(MigratorTest, StructureTakesTheProgramsNamesKeysAndGenerators) {
  MigratoTarget target(QStringLiteral("structure"));
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, target.settings(fb->path()), &error)) << error.toStdString();
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  auto my = target.connect();
  ASSERT_TRUE(my);
  const QString schema = target.name();
  struct Case {
    const char* what;
    QString sql;
    std::optional<QString> value;
  };
  // The query returns one attribute of one column. The arguments fill %1 to %4 in order, so the
  // attribute goes into %3 and the column into %4, although the lambda takes the column first.
  auto column = [&](const char* table, const char* col, const char* what) {
    return QStringLiteral("select %3 from information_schema.COLUMNS where TABLE_SCHEMA = '%1' and TABLE_NAME = '%2' and COLUMN_NAME = '%4'")
        .arg(schema, QString::fromLatin1(table), QString::fromLatin1(what), QString::fromLatin1(col));
  };
  // Returns "1" when the schema has the table and "0" otherwise.
  auto tableCount = [&](const char* name) {
    return QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = '%1' and TABLE_NAME = '%2'")
        .arg(schema, QString::fromLatin1(name));
  };
  // The checks cover table names and case, the merged history, views, auto-increment from
  // generators, named, unnamed and three-column primary keys, and the MySQL type chosen for each
  // Firebird type.
  const Case kCases[] = {
      {"tables in lower case as the programs write them", tableCount("sgn"), QStringLiteral("1")},
      {"no upper-case twin", tableCount("SGN"), QStringLiteral("0")},
      {"CNORD and RECORDS keep upper case", tableCount("RECORDS"), QStringLiteral("1")},
      {"the four history tables are merged", tableCount("gps"), QStringLiteral("0")},
      {"views are not tables", tableCount("v_obj"), QStringLiteral("0")},
      {"sgn_gen makes SGN.ID auto-increment", column("sgn", "ID", "EXTRA"), QStringLiteral("auto_increment")},
      {"opr_generator makes OPR.ID auto-increment", column("opr", "ID", "EXTRA"), QStringLiteral("auto_increment")},
      {"OBJ has no generator", column("obj", "ID", "EXTRA"), QString()},
      {"OBJ keeps its named primary key", column("obj", "ID", "COLUMN_KEY"), QStringLiteral("PRI")},
      {"a primary key declared without a name", column("suser_on_objgr", "ID", "COLUMN_KEY"), QStringLiteral("PRI")},
      {"a key of three columns", QStringLiteral("select group_concat(COLUMN_NAME order by ORDINAL_POSITION) from information_schema.KEY_COLUMN_USAGE "
                                                "where TABLE_SCHEMA = '%1' and TABLE_NAME = 'zone' and CONSTRAINT_NAME = 'PRIMARY'").arg(schema),
       QStringLiteral("ID_OBJ,N_RAZDEL,N")},
      {"VARCHAR keeps its length", column("sgn", "PRIM", "COLUMN_TYPE"), QStringLiteral("varchar(1024)")},
      {"texts are cp1251", column("sgn", "PRIM", "CHARACTER_SET_NAME"), QStringLiteral("cp1251")},
      {"TIMESTAMP is DATETIME", column("sgn", "SDATE", "COLUMN_TYPE"), QStringLiteral("datetime")},
      {"NUMERIC(15,2) of dialect 1 is DECIMAL", column("types", "C_N15", "COLUMN_TYPE"), QStringLiteral("decimal(18,2)")},
      {"NUMERIC(4,2) keeps its precision", column("types", "C_N4", "COLUMN_TYPE"), QStringLiteral("decimal(4,2)")},
      {"SMALLINT", column("types", "C_SMALL", "COLUMN_TYPE"), QStringLiteral("smallint(6)")},
      {"FLOAT", column("types", "C_FLOAT", "COLUMN_TYPE"), QStringLiteral("float")},
      {"text blob", column("types", "C_TEXT", "COLUMN_TYPE"), QStringLiteral("longtext")},
      {"binary blob", column("types", "C_BLOB", "COLUMN_TYPE"), QStringLiteral("longblob")},
      {"binary CHAR", column("types", "C_OCTETS", "COLUMN_TYPE"), QStringLiteral("binary(4)")},
      {"BOOLEAN", column("types", "C_BOOL", "COLUMN_TYPE"), QStringLiteral("tinyint(1)")},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(MyValue(*my, k.sql), k.value);
  }
  // New rows go on after the generators: ids handed out in Firebird are not given again.
  ASSERT_TRUE(my->exec(QStringLiteral("insert into sgn (id_mes) values (1)")));
  // The first new SGN row gets the generator value plus one, so auto-increment starts past every
  // id handed out in Firebird.
  EXPECT_EQ(my->lastInsertId(), kSgnGenerator + 1);
  ASSERT_TRUE(my->exec(QStringLiteral("insert into RECORDS (id_obj) values (1)")));
  // RECORDS continues from kGpsGenerator in the same way.
  EXPECT_EQ(my->lastInsertId(), kGpsGenerator + 1);
}

TEST_F(MigratorTest, FillHistoryGivesEveryRecordWithZerosForMissingParts) {
  MigratoTarget target(QStringLiteral("fill"));
  TMigratoSettings s = target.settings(fb->path());
  // fillHistory writes incomplete records too, with zeros for the missing parts.
  s.fillHistory = true;
  // pageRows 4 spreads the six records over two pages.
  s.pageRows = 4;
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  auto my = target.connect();
  // Records 3 and 4 lack different parts and get zeros for them. A NULL inside a part that is
  // present stays NULL, and so does a NULL date.
  const ValueCheck kChecks[] = {
      {"every record", "select group_concat(id order by id) from RECORDS", QStringLiteral("1,2,3,4,5,6")},
      {"no INOUT, no ANALOG", "select concat_ws('|', lat, lon, spd, power, d1, d6, an1, an2, car_power) from RECORDS where id = 3",
       QStringLiteral("1|2|3|0|0|0|0|0|0")},
      {"no GPS, no ANALOG", "select concat_ws('|', lat, lon, spd, power, d1, an1) from RECORDS where id = 4",
       QStringLiteral("0|0|0|10|1|0")},
      {"a NULL date stays NULL", "select rec_date from RECORDS where id = 6", std::nullopt},
      {"a NULL inside a present part stays NULL", "select spd from RECORDS where id = 5", std::nullopt},
      {"a complete record as before", "select concat_ws('|', lat, power, an1) from RECORDS where id = 1", QStringLiteral("59.5|12|100")},
  };
  for (const ValueCheck& k : kChecks) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(MyValue(*my, QString::fromUtf8(k.sql)), k.value);
  }
  // With fillHistory nothing in RECORDS is dropped: written equals kAllRecords and the counts
  // still agree.
  for (const TTableSummary& t : migrator.summaries())
    if (t.table == QLatin1String("RECORDS")) {
      EXPECT_EQ(t.written, kAllRecords.size());
      EXPECT_EQ(t.dropped, 0);
      EXPECT_TRUE(t.countsAgree());
    }
}

TEST_F(MigratorTest, ObjectsOnlyLeavesEventTablesEmptyAndHistoryOut) {
  MigratoTarget target(QStringLiteral("objects"));
  TMigratoSettings s = target.settings(fb->path());
  s.objectsOnly = true;
  s.fillHistory = true;  // the option turns both history options off
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  auto my = target.connect();
  // The event tables and RECORDS exist but stay empty, while obj and opr keep their rows.
  const ValueCheck kChecks[] = {
      {"sgn exists, empty", "select count(*) from sgn", QStringLiteral("0")},
      {"arc exists, empty", "select count(*) from arc", QStringLiteral("0")},
      {"smsout exists, empty", "select count(*) from smsout", QStringLiteral("0")},
      {"no history", "select count(*) from RECORDS", QStringLiteral("0")},
      {"objects copied", "select count(*) from obj", QStringLiteral("4")},
      {"other tables copied", "select count(*) from opr", QStringLiteral("1")},
  };
  for (const ValueCheck& k : kChecks) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(MyValue(*my, QString::fromUtf8(k.sql)), k.value);
  }
  auto reader = fb->connect();
  // Passing true makes the comparison expect the three event tables empty, as the copy left them.
  expectTablesEqual(*reader, *my, true);
  for (const TTableSummary& t : migrator.summaries()) {
    SCOPED_TRACE(t.table.toStdString());
    EXPECT_TRUE(t.countsAgree());
    // copied is false only for the three event tables and RECORDS, and true for every other table.
    const bool left = t.table == QLatin1String("sgn") || t.table == QLatin1String("arc") ||
                      t.table == QLatin1String("smsout") || t.table == QLatin1String("RECORDS");
    EXPECT_EQ(t.copied, !left);
  }
}

TEST_F(MigratorTest, ExistingDatabaseIsKeptOnCancelAndReplacedOnOk) {
  MigratoTarget target(QStringLiteral("exists"));
  {
    // A connection without a database makes the schema with one stray table before the copy.
    TDBConnection c;
    ASSERT_TRUE(c.MyConnectDB(target.settings(fb->path()).myUser, target.settings(fb->path()).myPassword, QString(),
                              target.settings(fb->path()).myHost, target.settings(fb->path()).myPort));
    ASSERT_TRUE(c.exec(QStringLiteral("CREATE DATABASE `%1`").arg(target.name())));
    ASSERT_TRUE(c.exec(QStringLiteral("CREATE TABLE `%1`.keepme (a int)").arg(target.name())));
  }
  QStringList asked;
  TMigrator migrator;
  // The question callback records each question and answers no. start then returns false after
  // asking exactly once with the overwrite text, and reports the create failure.
  EXPECT_FALSE(migrator.start(target.settings(fb->path()), [&](const QString& q) {
    asked << q;
    return false;
  }));
  EXPECT_EQ(asked, QStringList{migrato_text::kAskOverwrite});
  EXPECT_EQ(migrator.error(), migrato_text::kMyCreateFailed);
  auto my = target.connect();
  // After the refusal the one stray table is still the only table in the schema.
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = database()")),
            QStringLiteral("1"));

  QString error;
  // The second run, with RunCopy's last argument true, ends Done and replaces the database: keepme
  // is gone and obj has its rows.
  ASSERT_TRUE(RunCopy(migrator, target.settings(fb->path()), &error, true)) << error.toStdString();
  EXPECT_EQ(migrator.outcome(), TMigrator::Outcome::Done);
  // A new connection is taken because the schema was replaced under the old one.
  my = target.connect();
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = database() and TABLE_NAME = 'keepme'")),
            QStringLiteral("0"));
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from obj")), QStringLiteral("4"));
}

TEST_F(MigratorTest, UserCommandsRunUpToTheLastSemicolon) {
  MigratoTarget target(QStringLiteral("script"));
  TMigratoSettings s = target.settings(fb->path());
  QFile script(s.scriptPath);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script uses CR LF line ends and has a statement over two lines. The failing third
  // statement does not stop the fourth, and the last statement has no closing semicolon.
  script.write("CREATE TABLE extra1 (a INT,\r\n  b VARCHAR(20));\r\n"
               "INSERT INTO extra1 VALUES (1, 'один');\r\n"
               "INSERT INTO no_such_table VALUES (1);\r\n"
               "INSERT INTO extra1 VALUES (2, 'два');\r\n"
               "CREATE TABLE extra2 (a INT)\r\n");
  script.close();
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  auto my = target.connect();
  // Both inserts around the failing one arrived in order, with their Cyrillic text intact.
  EXPECT_EQ(MyValue(*my, QStringLiteral("select group_concat(b order by a) from extra1")), QStringLiteral("один,два"));
  // The text after the last semicolon was not run, so extra2 was never made.
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = database() and TABLE_NAME = 'extra2'")),
            QStringLiteral("0"));
  const QString notes = migrator.notes().join(QLatin1Char('\n'));
  // The failed statement is not fatal; its table name shows up in the notes.
  EXPECT_TRUE(notes.contains(QStringLiteral("no_such_table"))) << notes.toStdString();
}

TEST_F(MigratorTest, FieldChecksAndConnectionFailuresStopTheStartWithTheirBox) {
  struct Case {
    const char* what;
    std::function<void(TMigratoSettings&)> change;
    QString error;  // the start of the box text
  };
  // Checks run in a fixed order: with both users empty, the Firebird user check is reported. A
  // user made only of spaces counts as empty.
  const Case kCases[] = {
      {"no Firebird path", [](TMigratoSettings& s) { s.fbDatabase.clear(); }, migrato_text::kNoFbDatabase},
      {"no Firebird user", [](TMigratoSettings& s) { s.fbUser = QStringLiteral("  "); }, migrato_text::kNoFbUser},
      {"no MySQL database", [](TMigratoSettings& s) { s.myDatabase.clear(); }, migrato_text::kNoMyDatabase},
      {"no MySQL user", [](TMigratoSettings& s) { s.myUser.clear(); }, migrato_text::kNoMyUser},
      {"first check wins", [](TMigratoSettings& s) { s.myUser.clear(); s.fbUser.clear(); }, migrato_text::kNoFbUser},
      {"missing Firebird file", [](TMigratoSettings& s) { s.fbDatabase += QStringLiteral(".missing"); }, migrato_text::kFbConnectFailed},
      {"MySQL refuses the login", [](TMigratoSettings& s) { s.myPassword = QStringLiteral("wrong"); }, migrato_text::kMyConnectFailed},
  };
  MigratoTarget target(QStringLiteral("checks"));
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    TMigratoSettings s = target.settings(fb->path());
    k.change(s);
    TMigrator migrator;
    // The callback would answer yes to any question, so each failure comes from the check itself.
    EXPECT_FALSE(migrator.start(s, [](const QString&) { return true; }));
    EXPECT_TRUE(migrator.error().startsWith(k.error)) << migrator.error().toStdString();
    EXPECT_EQ(migrator.outcome(), TMigrator::Outcome::Failed);
  }
  TDBConnection c;
  TMigratoSettings s = target.settings(fb->path());
  ASSERT_TRUE(c.MyConnectDB(s.myUser, s.myPassword, QString(), s.myHost, s.myPort));
  // None of the failed starts left the target schema behind.
  EXPECT_EQ(MyValue(c, QStringLiteral("select count(*) from information_schema.SCHEMATA where SCHEMA_NAME = '%1'").arg(target.name())),
            QStringLiteral("0"));
}

}  // namespace

namespace {

TEST_F(MigratorTest, FailedLoadNamesTheTableKeepsItsErrorAndLeavesNoDataFile) {
  MigratoTarget target(QStringLiteral("loadfail"));
  TMigratoSettings s = target.settings(fb->path());
  QFile script(s.scriptPath);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script runs before calls_log is copied, so its load has no table to go into.
  script.write("DROP TABLE calls_log;\n");  // the user's command takes the table away before its copy
  script.close();
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  EXPECT_EQ(migrator.outcome(), TMigrator::Outcome::Failed);
  // The error names the table by its upper-case source name, while the exception log holds the
  // lower-case MySQL name.
  EXPECT_TRUE(migrator.error().startsWith(migrato_text::kWriteTableFailed + QStringLiteral("CALLS_LOG")))
      << migrator.error().toStdString();
  QFile log(s.exceptLogPath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("calls_log"));
  // Hidden files are counted too, so not even a hidden data file may remain.
  EXPECT_TRUE(QDir(target.tempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A table big enough to stop in the middle of.
class MigratorStopTest : public ::testing::Test {
 protected:
  static constexpr int kRows = 200000;
  static void SetUpTestSuite() {
    fb = new TestFirebirdDatabase();
    // The && chain adds BIG only after the fill succeeded, and fixtureError comes from the step
    // that failed.
    fixtureOk = fb->ok() && FillSystemDatabase(*fb, &fixtureError) && AddBigTable(*fb, QStringLiteral("BIG"), kRows, &fixtureError);
    // When the database itself failed, its own error takes precedence over any other.
    if (!fb->ok()) fixtureError = fb->error();
  }
  static void TearDownTestSuite() { delete fb; }
  void SetUp() override { ASSERT_TRUE(fixtureOk) << fixtureError.toStdString(); }
  static TestFirebirdDatabase* fb;
  static bool fixtureOk;
  static QString fixtureError;
};
TestFirebirdDatabase* MigratorStopTest::fb = nullptr;
bool MigratorStopTest::fixtureOk = false;
QString MigratorStopTest::fixtureError;

TEST_F(MigratorStopTest, StopInTheMiddleOfABigTableEndsPromptlyAndLeavesNoDataFile) {
  MigratoTarget target(QStringLiteral("stop"));
  TMigratoSettings s = target.settings(fb->path());
  // Pages of 1000 and batches of 5000 give many batches to stop between.
  s.pageRows = 1000;
  s.batchRows = 5000;
  TMigrator migrator;
  std::atomic<bool> asked{false};
  std::chrono::steady_clock::time_point stopAt;
  migrator.progress().setNotifier([&] {
    const TProgress p = migrator.progress().take();
    // Stop once some batches of BIG are loaded and more are on their way.
    if (!asked && p.action.startsWith(migrato_text::kCopyingTable + QStringLiteral("BIG   ")) &&
        p.action.section(QLatin1Char(' '), 5, 5).toInt() >= 20000) {
      asked = true;
      stopAt = std::chrono::steady_clock::now();
      migrator.requestStop();
    }
  });
  PrepareEmbeddedFirebird();
  // The question callback answers no, which is fine because the target schema should not exist
  // yet.
  ASSERT_TRUE(migrator.start(s, [](const QString&) { return false; })) << migrator.error().toStdString();
  migrator.launch({});
  migrator.wait();
  ASSERT_TRUE(asked);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopAt).count();
  // The copy must end within 3000 ms of the stop request.
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(migrator.outcome(), TMigrator::Outcome::Stopped);
  EXPECT_EQ(migrator.progress().peek().action, migrato_text::kStopped);
  EXPECT_TRUE(migrator.error().isEmpty());
  EXPECT_TRUE(QDir(target.tempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  auto my = target.connect();
  // A NULL or missing result becomes 0 through value_or and toInt.
  const int loaded = MyValue(*my, QStringLiteral("select count(*) from big")).value_or(QString()).toInt();
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, kRows);
  // With batchRows 5000, a stop after 20000 rows might leave 20000 or 25000 rows, but never a part
  // of a batch.
  EXPECT_EQ(loaded % s.batchRows, 0);  // whole batches only
  // The tables after BIG were not started.
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from calls_log")), QStringLiteral("0"));
}

TEST_F(MigratorStopTest, BigTableIsReadByKeyRangesAndArrivesWhole) {
  MigratoTarget target(QStringLiteral("big"));
  TMigratoSettings s = target.settings(fb->path());
  s.pageRows = 7000;  // pages and batches that do not line up
  s.batchRows = 30000;
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  auto my = target.connect();
  // Counting all rows and distinct ids shows no row was lost or read twice across the 7000-row key
  // ranges.
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(*) from big")), QString::number(kRows));
  EXPECT_EQ(MyValue(*my, QStringLiteral("select count(distinct id) from big")), QString::number(kRows));
  EXPECT_EQ(MyValue(*my, QStringLiteral("select prim from big where id = 123457")), QStringLiteral("Тревога\tзона 123457 \\ ок"));
  EXPECT_EQ(MyValue(*my, QStringLiteral("select sdate from big where id = 86400")), QStringLiteral("2024-01-02 00:00:00"));
  for (const TTableSummary& t : migrator.summaries())
    if (t.table == QLatin1String("big")) {
      EXPECT_TRUE(t.countsAgree());
      // read equals kRows, so the source side saw every row once as well.
      EXPECT_EQ(t.read, kRows);
      EXPECT_TRUE(t.notes.isEmpty()) << t.notes.join(QLatin1Char('\n')).toStdString();  // not one pass
    }
}

}  // namespace

namespace {

TEST(MigratorDialect3, ColumnsOfDialect3TypesArriveAndUnreadableNamesAreReported) {
  PrepareEmbeddedFirebird();
  // This test uses a database of its own, made with 3, rather than the suite fixture.
  TestFirebirdDatabase fb(3);
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  // T3 holds dialect 3 types with BIGINT keys above 32 bits. "../evil" is a table name with path
  // characters, and MIXED has a quoted lower-case column next to ordinary ones.
  ASSERT_TRUE(fb.run({QStringLiteral("CREATE TABLE T3 (ID BIGINT NOT NULL PRIMARY KEY, D DATE, TM TIME, N NUMERIC(18,4), B BOOLEAN, "
                                     "TS TIMESTAMP)"),
                      QStringLiteral("INSERT INTO T3 VALUES (9000000000, DATE '1950-01-31', TIME '23:59:58', -12345678901234.5678, "
                                     "FALSE, TIMESTAMP '2075-02-03 04:05:06.789')"),
                      QStringLiteral("INSERT INTO T3 VALUES (9000000001, NULL, NULL, NULL, NULL, NULL)"),
                      QStringLiteral("CREATE TABLE \"../evil\" (ID INTEGER)"),
                      QStringLiteral("INSERT INTO \"../evil\" VALUES (1)"),
                      QStringLiteral("CREATE TABLE MIXED (ID INTEGER NOT NULL PRIMARY KEY, \"lower\" INTEGER, OK VARCHAR(5))"),
                      QStringLiteral("INSERT INTO MIXED VALUES (1, 2, 'да')")}))
      << fb.error().toStdString();
  MigratoTarget target(QStringLiteral("dialect3"));
  TMigratoSettings s = target.settings(fb.path());
  // pageRows 1 makes every row its own key range, including the BIGINT ones.
  s.pageRows = 1;
  TMigrator migrator;
  QString error;
  ASSERT_TRUE(RunCopy(migrator, s, &error)) << error.toStdString();
  ASSERT_EQ(migrator.outcome(), TMigrator::Outcome::Done) << migrator.error().toStdString();
  auto my = target.connect();
  // The checks cover each dialect 3 type, with the TIMESTAMP fraction cut. A row of NULLs yields
  // only the 'x' from concat_ws. MIXED loses just its lower-case column, and no table like
  // "../evil" is made.
  const ValueCheck kChecks[] = {
      {"BIGINT key read by ranges", "select count(*) from t3", QStringLiteral("2")},
      {"DATE", "select d from t3 where id = 9000000000", QStringLiteral("1950-01-31")},
      {"TIME", "select tm from t3 where id = 9000000000", QStringLiteral("23:59:58")},
      {"NUMERIC(18,4) on BIGINT", "select n from t3 where id = 9000000000", QStringLiteral("-12345678901234.5678")},
      {"BOOLEAN false", "select b from t3 where id = 9000000000", QStringLiteral("0")},
      {"TIMESTAMP without its fraction", "select ts from t3 where id = 9000000000", QStringLiteral("2075-02-03 04:05:06")},
      {"NULLs", "select concat_ws('|', d, tm, n, b, ts, 'x') from t3 where id = 9000000001", QStringLiteral("x")},
      {"a column dialect 1 cannot name is left out", "select count(*) from information_schema.COLUMNS where "
                                                      "table_schema = database() and table_name = 'mixed'", QStringLiteral("2")},
      {"the rest of that table arrives", "select ok from mixed where id = 1", QStringLiteral("да")},
      {"a table dialect 1 cannot name is not made", "select count(*) from information_schema.TABLES where "
                                                    "table_schema = database() and table_name like '%evil%'", QStringLiteral("0")},
  };
  for (const ValueCheck& k : kChecks) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(MyValue(*my, QString::fromUtf8(k.sql)), k.value);
  }
  bool evilReported = false;
  for (const TTableSummary& t : migrator.summaries()) {
    SCOPED_TRACE(t.table.toStdString());
    // "../evil" must be reported with a note and counts that don't agree; every other table must
    // agree.
    if (t.table == QLatin1String("../evil")) {
      evilReported = true;
      EXPECT_FALSE(t.countsAgree());
      EXPECT_FALSE(t.notes.isEmpty());
    } else {
      EXPECT_TRUE(t.countsAgree());
    }
  }
  EXPECT_TRUE(evilReported);
  // No file was made under that name next to the temp folder.
  EXPECT_FALSE(QFile::exists(QDir(target.tempFolder()).filePath(QStringLiteral("../evil"))));
}

}  // namespace
