/*
 * Drives MapColumnType with hand-built Firebird column descriptions. Each must give the expected
 * MySQL type text and value kind. A type code with no mapping must fail, with an error naming both
 * the column and the code.
 */
#include <gtest/gtest.h>

#include "migrato/core/typemap.h"

namespace {

// Unset fields default to 0, and charset defaults to -1. The fixed name "C" lets the refusal test
// look for the column name in the error text.
TFbColumn column(int type, int length = 0, int scale = 0, int subType = 0, int precision = 0, int charset = -1,
                 int charLength = 0) {
  TFbColumn c;
  c.name = QStringLiteral("C");
  c.type = type;
  c.length = length;
  c.scale = scale;
  c.subType = subType;
  c.precision = precision;
  c.charset = charset;
  c.charLength = charLength;
  return c;
}

TEST(MigratoTypeMap, EveryFirebirdTypeHasItsMySqlCounterpart) {
  using namespace fbtype;
  struct Case {
    const char* what;
    TFbColumn column;
    const char* mysql;
    TValueKind kind;
  };
  // The expected rules are these. VARCHAR length follows charLength rather than bytes, so 400 UTF8
  // bytes give VARCHAR(100). Long VARCHAR becomes TEXT, and long CHAR becomes VARCHAR. The kOctets
  // charset gives BINARY types. Blob subType 1 is text, while 0 is binary. A negative scale means
  // DECIMAL. Precision comes from the column, or else from the storage type: 9 for INTEGER and 18
  // for a double, so scale -2 on a double gives DECIMAL(18,2).
  const Case kCases[] = {
      {"INTEGER", column(kInteger, 4), "INTEGER", TValueKind::Integer},
      {"DOUBLE PRECISION", column(kDouble, 8), "DOUBLE", TValueKind::Float},
      {"TIMESTAMP (and DATE of dialect 1)", column(kTimestamp, 8), "DATETIME", TValueKind::DateTime},
      {"VARCHAR", column(kVarchar, 255, 0, 0, 0, 52, 255), "VARCHAR(255)", TValueKind::Text},
      {"VARCHAR in UTF8 counts characters", column(kVarchar, 400, 0, 0, 0, 4, 100), "VARCHAR(100)", TValueKind::Text},
      {"long VARCHAR", column(kVarchar, 32000, 0, 0, 0, 52, 32000), "TEXT", TValueKind::Text},
      {"SMALLINT", column(kSmallint, 2), "SMALLINT", TValueKind::Integer},
      {"BIGINT", column(kBigint, 8), "BIGINT", TValueKind::Integer},
      {"FLOAT", column(kFloat, 4), "FLOAT", TValueKind::Float},
      {"NUMERIC(4,2) on SMALLINT", column(kSmallint, 2, -2, 1, 4), "DECIMAL(4,2)", TValueKind::Decimal},
      {"NUMERIC(9,3) on INTEGER", column(kInteger, 4, -3, 1, 9), "DECIMAL(9,3)", TValueKind::Decimal},
      {"NUMERIC(18,4) on BIGINT", column(kBigint, 8, -4, 1, 18), "DECIMAL(18,4)", TValueKind::Decimal},
      {"NUMERIC(15,2) of dialect 1 on a double", column(kDouble, 8, -2), "DECIMAL(18,2)", TValueKind::Decimal},
      {"scale without precision", column(kInteger, 4, -2), "DECIMAL(9,2)", TValueKind::Decimal},
      {"DATE of dialect 3", column(kDate, 4), "DATE", TValueKind::Date},
      {"TIME", column(kTime, 4), "TIME", TValueKind::Time},
      {"CHAR", column(kChar, 6, 0, 0, 0, 52, 6), "CHAR(6)", TValueKind::Text},
      {"long CHAR", column(kChar, 1000, 0, 0, 0, 52, 1000), "VARCHAR(1000)", TValueKind::Text},
      {"binary CHAR", column(kChar, 4, 0, 0, 0, kOctets, 4), "BINARY(4)", TValueKind::Binary},
      {"binary VARCHAR", column(kVarchar, 16, 0, 0, 0, kOctets, 16), "VARBINARY(16)", TValueKind::Binary},
      {"text BLOB", column(kBlob, 8, 0, 1), "LONGTEXT", TValueKind::Text},
      {"binary BLOB", column(kBlob, 8, 0, 0), "LONGBLOB", TValueKind::Binary},
      {"BOOLEAN", column(kBoolean, 1), "TINYINT(1)", TValueKind::Boolean},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    TColumnType t;
    QString error;
    // ASSERT stops the loop at the first case that fails to map. The trace names that case.
    ASSERT_TRUE(MapColumnType(k.column, &t, &error)) << error.toStdString();
    EXPECT_EQ(t.mysql, QString::fromLatin1(k.mysql));
    EXPECT_EQ(t.kind, k.kind);
  }
}

TEST(MigratoTypeMap, UnknownTypeIsRefusedWithItsNameNotGivenTheNeighboursType) {
  TColumnType t;
  QString error;
  // The error must name the column and the numeric code, so the refusal is identifiable.
  EXPECT_FALSE(MapColumnType(column(26 /* INT128 of later engines */), &t, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("C"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("26"))) << error.toStdString();
}

}  // namespace
