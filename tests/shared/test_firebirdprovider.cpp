/*
 * Checks that the Firebird provider, used through TDBConnection and TIterator, gives each column
 * type as the same text bytes the MySQL provider hands on. It also checks that writes,
 * transactions, bound parameters, batched cursors and failures behave as the connection layer
 * expects. Each test makes a throwaway database with TestFirebirdDatabase and fills it through
 * run(). It then opens connections with connect(): the plain call gives a reader that refuses
 * writes, and connect(false) gives a writer. Cells are checked as TDBResult rows of optional byte
 * arrays, where an empty optional is SQL NULL.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shared/db/dbconnection.h"
#include "shared/db/firebirdprovider.h"
#include "tests/support/resultcheck.h"
#include "tests/shared/firebirdfixture.h"

namespace {

// One column to try: the type test makes a one-column table for it in a database of its dialect,
// inserts value there and expects text back byte for byte, or NULL when text is empty.
struct TypeCase {
  int dialect;        // of the database holding the column
  const char* type;   // column definition
  const char* value;  // literal inserted (in the database's dialect)
  std::optional<QByteArray> text;  // what a dialect 1 reader gets
};

// Wraps a UTF-8 literal of this file as bytes so cells compare byte-wise; the wrapped text ends at
// the first zero byte, which is why binary expectations use QByteArray::fromHex instead.
QByteArray u8(const char* s) { return QByteArray(s); }

// Every Firebird column type a database of the system can hold, read back the way the MySQL
// provider hands values on.
const TypeCase kTypes[] = {
    {1, "SMALLINT", "-32768", u8("-32768")},
    {1, "INTEGER", "2147483647", u8("2147483647")},
    {1, "FLOAT", "1.5", u8("1.5")},
    {1, "DOUBLE PRECISION", "-0.1", u8("-0.1")},
    {1, "DOUBLE PRECISION", "1e300", u8("1e+300")},
    {1, "NUMERIC(4,2)", "-1.05", u8("-1.05")},
    {1, "NUMERIC(9,3)", "0.007", u8("0.007")},
    {1, "NUMERIC(15,2)", "1234567.89", u8("1234567.89")},  // a double in dialect 1
    {1, "DECIMAL(18,4)", "-2.5", u8("-2.5000")},
    {1, "DATE", "'1950-03-04 05:06:07'", u8("1950-03-04 05:06:07")},  // a timestamp in dialect 1
    {1, "TIMESTAMP", "'2075-12-31 23:59:58.1234'", u8("2075-12-31 23:59:58.1234")},
    {1, "CHAR(6)", "'Дом'", u8("Дом   ")},
    {1, "VARCHAR(40)", "'Тревога\tзона \\ 5\r\nвторая строка ''кв'''",
     u8("Тревога\tзона \\ 5\r\nвторая строка 'кв'")},
    {1, "VARCHAR(4) CHARACTER SET OCTETS", "x'00FF0A41'", QByteArray::fromHex("00FF0A41")},
    {1, "BLOB SUB_TYPE 1", "'Примечание: ёЁ №'", u8("Примечание: ёЁ №")},
    {1, "BLOB SUB_TYPE 0", "x'DEADBEEF00'", QByteArray::fromHex("DEADBEEF00")},
    {1, "BOOLEAN", "TRUE", u8("1")},
    {1, "INTEGER", "NULL", std::nullopt},
    {1, "VARCHAR(10)", "NULL", std::nullopt},
    {1, "BLOB SUB_TYPE 1", "NULL", std::nullopt},
    {3, "BIGINT", "-9223372036854775807", u8("-9223372036854775807")},
    {3, "NUMERIC(18,4)", "-12345678901234.5678", u8("-12345678901234.5678")},
    {3, "NUMERIC(18,2)", "0.05", u8("0.05")},
    {3, "DATE", "'2075-01-02'", u8("2075-01-02")},
    {3, "TIME", "'23:04:05'", u8("23:04:05")},
    {3, "TIMESTAMP", "'1950-06-07 08:09:10'", u8("1950-06-07 08:09:10")},
};

TEST(FirebirdProvider, EveryColumnTypeReadsAsItsTextForm) {
  // Each dialect gets its own database and its own table numbering T0, T1 and so on, so n restarts
  // and both loops must skip the same cases to pair each case with its table; in dialect 3, BIGINT
  // lands in T0 and NUMERIC(18,4) in T1.
  for (int dialect : {1, 3}) {
    TestFirebirdDatabase fb(dialect);
    ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
    int n = 0;
    QStringList ddl;
    for (const TypeCase& k : kTypes) {
      if (k.dialect != dialect) continue;
      ddl << QStringLiteral("CREATE TABLE T%1 (V %2)").arg(n).arg(QString::fromUtf8(k.type))
          << QStringLiteral("INSERT INTO T%1 VALUES (%2)").arg(n).arg(QString::fromUtf8(k.value));
      ++n;
    }
    // All tables and rows are made before the reader connects, because the reader opened by
    // connect() refuses writes.
    ASSERT_TRUE(fb.run(ddl)) << fb.error().toStdString();
    auto reader = fb.connect();
    ASSERT_TRUE(reader) << "dialect " << dialect;
    n = 0;
    for (const TypeCase& k : kTypes) {
      if (k.dialect != dialect) continue;
      SCOPED_TRACE(std::string(k.type) + " = " + k.value);
      // The n++ here walks the same numbers the creating loop gave out.
      TIterator it = reader->select(QStringLiteral("SELECT V FROM T%1").arg(n++));
      ASSERT_TRUE(it.next()) << reader->lastError().toStdString();
      ASSERT_EQ(it.result()->rows.size(), 1u);
      const std::optional<QByteArray>& cell = it.result()->rows[0][0];
      // NULL-ness is compared first so the cell is dereferenced only when a value is expected.
      ASSERT_EQ(cell.has_value(), k.text.has_value());
      if (k.text) EXPECT_EQ(*cell, *k.text);
    }
  }
}

TEST(FirebirdProvider, LongTextBlobArrivesWhole) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  // Longer than one segment read and than one literal can carry: built from four pieces.
  QString piece;
  // Each piece is 2500 runs of six Cyrillic letters, a digit and a semicolon: 14 UTF-8 bytes a
  // run, 35000 bytes a piece and 140000 bytes for the four.
  for (int i = 0; i < 2500; ++i) piece += QStringLiteral("Строка%1;").arg(i % 10);
  ASSERT_TRUE(fb.run({QStringLiteral("CREATE TABLE B (ID INTEGER, T BLOB SUB_TYPE 1)")}));
  auto writer = fb.connect(false);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->exec(QStringLiteral("INSERT INTO B VALUES (1, :t)"), {{QStringLiteral("t"), piece}}))
      << writer->lastError().toStdString();
  // Three appends by bound parameter grow the blob from one piece to four without any single
  // statement carrying the whole text.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(writer->exec(QStringLiteral("UPDATE B SET T = T || :t"), {{QStringLiteral("t"), piece}}))
        << writer->lastError().toStdString();
  const QString text = piece + piece + piece + piece;
  auto reader = fb.connect();
  TIterator it = reader->select(QStringLiteral("SELECT T FROM B"));
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(QStringLiteral("T")), text);
}

// A refused insert and a syntax error each leave a message without being taken for a lost
// connection, and the same reader still answers the count afterwards; a count of 1 also shows the
// refused insert added nothing.
TEST(FirebirdProvider, ReadOnlyConnectionRefusesWritesAndGoesOnReading) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  ASSERT_TRUE(fb.run({QStringLiteral("CREATE TABLE A (ID INTEGER)"), QStringLiteral("INSERT INTO A VALUES (1)")}));
  auto reader = fb.connect();
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->exec(QStringLiteral("INSERT INTO A VALUES (2)")));
  EXPECT_FALSE(reader->lastError().isEmpty());
  EXPECT_FALSE(reader->lastErrorLostConnection());
  EXPECT_FALSE(reader->exec(QStringLiteral("SELEKT nonsense")));
  EXPECT_FALSE(reader->lastError().isEmpty());
  TIterator it = reader->select(QStringLiteral("SELECT count(*) FROM A"));
  ASSERT_TRUE(it.next()) << reader->lastError().toStdString();
  EXPECT_EQ(it.getInt(0), 1);
}

TEST(FirebirdProvider, WritesCommitByThemselvesAndTransactionsRollBack) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  ASSERT_TRUE(fb.run({QStringLiteral("CREATE TABLE A (ID INTEGER, S VARCHAR(20))")}));
  auto writer = fb.connect(false);
  ASSERT_TRUE(writer);
  // Starts at -1 so a call that never fills it in cannot pass as one affected row.
  qint64 affected = -1;
  ASSERT_TRUE(writer->exec(QStringLiteral("INSERT INTO A VALUES (1, 'a')"), {}, &affected));
  EXPECT_EQ(affected, 1);
  {
    // Leaving this scope without commit() rolls the insert of 2 back.
    TDBTransaction tr(*writer);
    ASSERT_TRUE(tr.started());
    ASSERT_TRUE(writer->exec(QStringLiteral("INSERT INTO A VALUES (2, 'b')")));
  }  // rolled back
  {
    TDBTransaction tr(*writer);
    ASSERT_TRUE(writer->exec(QStringLiteral("INSERT INTO A VALUES (3, 'c')")));
    ASSERT_TRUE(tr.commit());
  }
  ASSERT_TRUE(writer->exec(QStringLiteral("UPDATE A SET S = 'x'"), {}, &affected));
  // Only ids 1 and 3 are left for the update, so it reports 2: the insert outside any transaction
  // committed on its own and the rolled-back 2 is gone.
  EXPECT_EQ(affected, 2);
  auto reader = fb.connect();
  TIterator it = reader->select(QStringLiteral("SELECT ID FROM A ORDER BY ID"));
  QList<int> ids;
  while (it.next()) ids << it.getInt(QStringLiteral("ID"));
  EXPECT_EQ(ids, (QList<int>{1, 3}));
}

TEST(FirebirdProvider, ParametersAreLiteralsThatCannotChangeTheStatement) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  // Row 2 stores the quote-laden text itself; inside the SQL literal its quote is doubled.
  ASSERT_TRUE(fb.run({QStringLiteral("CREATE TABLE A (ID INTEGER, S VARCHAR(40), D TIMESTAMP)"),
                      QStringLiteral("INSERT INTO A VALUES (1, 'один', '2001-02-03 04:05:06')"),
                      QStringLiteral("INSERT INTO A VALUES (2, 'x'' OR 1=1 --', NULL)")}));
  auto reader = fb.connect();
  // Pasted into the statement, the second and third values would each turn the condition true for
  // every row; bound as literals they match exactly row 2 and no row.
  const QString values[] = {QStringLiteral("один"), QStringLiteral("x' OR 1=1 --"), QStringLiteral("' OR ''='")};
  const int expected[] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(values[i].toStdString());
    TIterator it = reader->select(QStringLiteral("SELECT ID FROM A WHERE S = :s"), {{QStringLiteral("s"), values[i]}});
    ASSERT_TRUE(reader->lastError().isEmpty()) << reader->lastError().toStdString();
    EXPECT_EQ(it.Getcount(), expected[i] ? 1 : 0);
    if (expected[i]) {
      ASSERT_TRUE(it.next());
      EXPECT_EQ(it.getInt(0), expected[i]);
    }
  }
  // A QDateTime parameter meets the TIMESTAMP column as a value; row 2 holds NULL there and so
  // cannot match.
  TIterator it = reader->select(QStringLiteral("SELECT ID FROM A WHERE D = :d"),
                                {{QStringLiteral("d"), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))}});
  ASSERT_TRUE(it.next()) << reader->lastError().toStdString();
  EXPECT_EQ(it.getInt(0), 1);
}

// Fetching 3 at a time from 10 rows gives batches of 3, 3, 3 and 1; each fetch replaces the rows
// of the reused result, atEnd() turns true after the last batch and next ends at 11.
TEST(FirebirdProvider, CursorHandsRowsOutInBatches) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  QStringList sql{QStringLiteral("CREATE TABLE A (ID INTEGER)")};
  for (int i = 1; i <= 10; ++i) sql << QStringLiteral("INSERT INTO A VALUES (%1)").arg(i);
  ASSERT_TRUE(fb.run(sql)) << fb.error().toStdString();
  auto reader = fb.connect();
  // The cursor is opened on the provider itself, which the cast takes to be the Firebird one
  // behind a fb.connect() connection.
  auto& provider = static_cast<TFirebirdProvider&>(reader->provider());
  std::unique_ptr<TFirebirdCursor> cursor;
  ASSERT_TRUE(Succeeded(provider.openCursor(QStringLiteral("SELECT ID FROM A ORDER BY ID"), &cursor)));
  std::vector<size_t> sizes;
  int next = 1;
  TDBResult rows;
  while (!cursor->atEnd()) {
    ASSERT_TRUE(Succeeded(cursor->fetch(3, &rows)));
    ASSERT_EQ(rows.columns, QStringList{QStringLiteral("ID")});
    sizes.push_back(rows.rows.size());
    for (const auto& row : rows.rows) EXPECT_EQ(*row[0], QByteArray::number(next++));
  }
  EXPECT_EQ(next, 11);
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 3, 3, 1}));
}

TEST(FirebirdProvider, MissingDatabaseFailsWithTheEnginesText) {
  // No TestFirebirdDatabase is made in this test, so the embedded engine is readied directly
  // before the provider is built.
  PrepareEmbeddedFirebird();
  QTemporaryDir dir;
  TDBConnection c(std::make_unique<TFirebirdProvider>());
  // The file in a fresh temporary folder does not exist, so connecting must fail with the engine's
  // message and leave exec refusing work.
  EXPECT_FALSE(c.MyConnectDB(QStringLiteral("NGVRYB"), QString(), dir.filePath(QStringLiteral("none.fdb")), QString(), 0));
  EXPECT_FALSE(c.lastError().isEmpty());
  EXPECT_FALSE(c.isConnected());
  EXPECT_FALSE(c.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
}

TEST(FirebirdProvider, ProcessWithoutMySqlModeOpensFirebird) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  // The default TDBConnection picks its provider from MySQLMode when built; setting it back right
  // away shows the choice is fixed at construction and keeps the rest of the process in MySQL
  // mode, as the last connection here confirms.
  MySQLMode = false;
  TDBConnection c;
  MySQLMode = true;
  EXPECT_EQ(c.provider().name(), QStringLiteral("Firebird"));
  ASSERT_TRUE(c.MyConnectDB(TestFirebirdDatabase::user(), TestFirebirdDatabase::password(), fb.path(), QString(), 3050))
      << c.lastError().toStdString();
  TIterator it = c.select(QStringLiteral("SELECT 'Ёж' FROM RDB$DATABASE"));
  ASSERT_TRUE(it.next()) << c.lastError().toStdString();
  EXPECT_EQ(it.getString(0), QStringLiteral("Ёж"));
  EXPECT_FALSE(c.exec(QStringLiteral("CREATE TABLE X (ID INTEGER)")));  // read-only, as old readers open it
  TDBConnection mysql;
  EXPECT_EQ(mysql.provider().name(), QStringLiteral("MySQL"));
}

}  // namespace

namespace {

// With textsAsUtf8 off, VARCHAR and text BLOB cells come back as the raw bytes of the connection's
// character set rather than UTF-8, while a Unicode parameter still finds the row and the integer
// is still decimal text.
TEST(FirebirdProvider, TextsCanStayInTheLinksCodePage) {
  TestFirebirdDatabase fb;
  ASSERT_TRUE(fb.ok()) << fb.error().toStdString();
  ASSERT_TRUE(fb.run({QStringLiteral("CREATE TABLE A (S VARCHAR(10), B BLOB SUB_TYPE 1, N INTEGER)"),
                      QStringLiteral("INSERT INTO A VALUES ('Ёж', 'Ёж', 5)")}));
  TFirebirdProvider::Options options;
  options.textsAsUtf8 = false;
  TDBConnection c(std::make_unique<TFirebirdProvider>(options));
  ASSERT_TRUE(c.MyConnectDB(TestFirebirdDatabase::user(), TestFirebirdDatabase::password(), fb.path(), QString(), 0));
  TIterator it = c.select(QStringLiteral("SELECT S, B, N FROM A WHERE S = :s"), {{QStringLiteral("s"), QStringLiteral("Ёж")}});
  ASSERT_TRUE(it.next()) << c.lastError().toStdString();
  const auto& row = it.result()->rows[0];
  EXPECT_EQ(*row[0], QByteArray("\xA8\xE6"));
  EXPECT_EQ(*row[1], QByteArray("\xA8\xE6"));
  EXPECT_EQ(*row[2], QByteArray("5"));
}

}  // namespace
