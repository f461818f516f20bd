/*
 * Tests that values bound to named parameters reach the server only as literals, never as
 * statement text. The tests use one TestDatabase shared by the whole SqlParamsTest suite.
 * SetUpTestSuite makes the database and table t once, and SetUp then empties t and inserts one
 * 'secret' row with n = 1, so every test starts from exactly one row. The last test calls
 * BindNamedParams without a server, using a literal maker that writes each value as <value>, so
 * its output shows where each substitution happened.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "shared/db/dbconnection.h"
#include "shared/db/sqlparams.h"
#include "tests/support/testdb.h"

namespace {

class SqlParamsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // When the database cannot be opened the table is not made; SetUp then stops each test with
    // the database's error.
    db = new TestDatabase(QStringLiteral("params"), false);
    if (db->ok())
      db->conn().exec(QStringLiteral(
          "create table t (id integer auto_increment primary key, s varchar(200), n integer) "
          "default charset cp1251"));
  }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // Deleting before inserting keeps the count at one whatever an earlier test left, which rows()
    // and the final 'secret' check rely on.
    ASSERT_TRUE(db->conn().exec(QStringLiteral("delete from t")));
    ASSERT_TRUE(db->conn().exec(QStringLiteral("insert into t(s, n) values('secret', 1)")));
  }
  qint64 rows() { return db->scalar(QStringLiteral("select count(*) from t")); }
  static TestDatabase* db;
};
TestDatabase* SqlParamsTest::db = nullptr;

// Values made to break out of their literal; each must stay one harmless text.
TEST_F(SqlParamsTest, AValueCannotChangeTheStatement) {
  const char* const kValues[] = {
      "' or '1'='1",
      "x' ; delete from t; --",
      "\\' or 1=1 #",
      "\\",
      "\\\\'",
      "\" or \"\"=\"",
      "'' or ''='",
      ":n",
      "/* */ union select 1 -- ",
      "Жук' ёж \\n \\0",
  };
  TDBConnection& c = db->conn();
  for (const char* raw : kValues) {
    SCOPED_TRACE(raw);
    const QString value = QString::fromUtf8(raw);
    // Before its own insert the value must match no row: spliced in as text, the first value would
    // make the condition true for the 'secret' row and count 1.
    EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from t where s = :s"), {{QStringLiteral("s"), value}}), 0);
    ASSERT_TRUE(c.exec(QStringLiteral("insert into t(s, n) values(:s, :n)"),
                       {{QStringLiteral("s"), value}, {QStringLiteral("n"), 2}}))
        << c.lastError().toStdString();
    // Reading the row back by its new id compares the exact stored text, so a value changed by
    // escaping fails even when nothing was injected.
    TIterator it = c.select(QStringLiteral("select s from t where id = :id"), {{QStringLiteral("id"), c.lastInsertId()}});
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.getString(QStringLiteral("s")), value);
  }
  // The 'secret' row outlived every value, so the delete carried by the second value never ran.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from t where s = 'secret'")), 1);
}

TEST_F(SqlParamsTest, NamesInsideQuotesAndCommentsAreLeftAlone) {
  TDBConnection& c = db->conn();
  // Only the bare :s and :N are parameters; :N is bound from "n", so names match whatever their
  // case. In SQL, q4 is 'a\':s', whose backslash escapes the quote.
  TIterator it = c.select(
      QStringLiteral("select ':s' as q1, \":s\" as q2, 'it''s :s' as q3, 'a\\':s' as q4, :s as v, "
                     "`n` as `:s` /* :s */ from t -- :s\n"
                     "where n = :N # :s"),
      {{QStringLiteral("s"), QStringLiteral("val")}, {QStringLiteral("n"), 1}});
  ASSERT_TRUE(it.next()) << c.lastError().toStdString();
  EXPECT_EQ(it.getString(QStringLiteral("q1")), QStringLiteral(":s"));
  EXPECT_EQ(it.getString(QStringLiteral("q2")), QStringLiteral(":s"));
  EXPECT_EQ(it.getString(QStringLiteral("q3")), QStringLiteral("it's :s"));
  EXPECT_EQ(it.getString(QStringLiteral("q4")), QStringLiteral("a':s"));
  EXPECT_EQ(it.getString(QStringLiteral("v")), QStringLiteral("val"));
  // The backticks name a column ":s", which holds n of the 'secret' row.
  EXPECT_EQ(it.getInt(QStringLiteral(":s")), 1);

  // "--" without a space after it is two minus signs to the server, and so to the binder.
  it = c.select(QStringLiteral("select 5--:n as d"), {{QStringLiteral("n"), 3}});
  ASSERT_TRUE(it.next()) << c.lastError().toStdString();
  // Bound as 3, the text reads 5--3, that is 5 minus -3, which gives 8.
  EXPECT_EQ(it.getInt(QStringLiteral("d")), 8);
}

TEST_F(SqlParamsTest, AMissingValueFailsWithoutRunning) {
  TDBConnection& c = db->conn();
  // Only :s has a value, so the call must fail before running, with an error that names :n; the
  // statement below, given no values at all, fails the same way.
  EXPECT_FALSE(c.exec(QStringLiteral("insert into t(s, n) values(:s, :n)"), {{QStringLiteral("s"), QStringLiteral("x")}}));
  EXPECT_TRUE(c.lastError().contains(QStringLiteral(":n"))) << c.lastError().toStdString();
  EXPECT_FALSE(c.exec(QStringLiteral("delete from t where n = :n")));
  EXPECT_EQ(rows(), 1);
}

TEST_F(SqlParamsTest, ValuesBecomeLiteralsOfTheirType) {
  struct Case {
    const char* name;
    QVariant value;
    const char* expected;  // the server's text of "select :v"; nullptr for NULL
  };
  // NaN has no SQL literal and comes back as NULL; the doubles come back in plain decimal
  // notation, so -2.5e-7 reads as -0.00000025.
  const Case kCases[] = {
      {"null", QVariant(), nullptr},
      {"int", QVariant(-12), "-12"},
      {"int64", QVariant(qint64(1) << 40), "1099511627776"},
      {"bool", QVariant(true), "1"},
      {"double", QVariant(0.1), "0.1"},
      {"small double", QVariant(-2.5e-7), "-0.00000025"},
      {"not a number", QVariant(std::nan("")), nullptr},
      {"datetime", QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), "2026-01-02 03:04:05"},
      {"date", QVariant(QDate(2006, 1, 1)), "2006-01-01"},
      {"bytes", QVariant(QByteArray("\x00\x01'", 3)), "00012'"},
      {"text", QVariant(QStringLiteral("a'b")), "a'b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Bytes are compared through hex(): the bytes 00 and 01 and the quote character 27 give
    // "000127".
    const bool bytes = QByteArrayView(c.name) == "bytes";
    TIterator it = db->conn().select(bytes ? QStringLiteral("select hex(:v) as v") : QStringLiteral("select :v as v"),
                                     {{QStringLiteral("v"), c.value}});
    ASSERT_TRUE(it.next()) << db->conn().lastError().toStdString();
    if (!c.expected) {
      EXPECT_TRUE(it.isNull(QStringLiteral("v")));
    } else if (bytes) {
      EXPECT_EQ(it.getString(QStringLiteral("v")), QStringLiteral("000127"));
    } else {
      EXPECT_EQ(it.getString(QStringLiteral("v")), QString::fromUtf8(c.expected));
    }
  }
}

// Each case traces the binder alone. :A binds a, so names ignore case, and ?a is a second marker
// for the same name. ::, :=, a bare ? and :1 stay untouched. The unknown :zz fails with an error
// naming it, and an unterminated quote leaves the rest of the text as it is and still succeeds.
TEST(BindNamedParamsTest, ReplacesOnlyRealParameters) {
  struct Case {
    const char* sql;
    const char* bound;  // nullptr: binding must fail
  };
  const Case kCases[] = {
      {"select :a", "select <1>"},
      {"select :A, :a_1", "select <1>, <2>"},
      {"select a::int, @x := :a", "select a::int, @x := <1>"},
      {"select ':a', \":a\", `:a`", "select ':a', \":a\", `:a`"},
      {"select 'x\\':a'", "select 'x\\':a'"},
      {"select 1 -- :zz\n, :a", "select 1 -- :zz\n, <1>"},
      {"select 5--:a", "select 5--<1>"},
      {"select 5 --", "select 5 --"},
      {"select 1 # :zz\n, :a", "select 1 # :zz\n, <1>"},
      {"select /* :zz */ :a", "select /* :zz */ <1>"},
      {"select ?a, ?A", "select <1>, <1>"},
      {"select ?, :1", "select ?, :1"},
      {"select :zz", nullptr},
      {"select 'unterminated :a", "select 'unterminated :a"},
  };
  const TSqlParams params{{QStringLiteral("a"), 1}, {QStringLiteral("a_1"), 2}};
  const auto literal = [](const QVariant& v) { return QStringLiteral("<%1>").arg(v.toString()); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    QString out, error;
    const bool ok = BindNamedParams(QString::fromUtf8(c.sql), params, literal, &out, &error);
    if (!c.bound) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(error.contains(QStringLiteral(":zz")));
    } else {
      ASSERT_TRUE(ok) << error.toStdString();
      EXPECT_EQ(out, QString::fromUtf8(c.bound));
    }
  }
}

}  // namespace
