#include <gtest/gtest.h>

#include "shared/db/sqlscanner.h"

namespace {

// The pieces of a text, one letter per kind: C code, Q quoted, M comment, P parameter,
// S separator; each piece's text in brackets.
QString pieces(const QString& sql) {
  QString out;
  TSqlScanner scan(sql);
  while (scan.next()) {
    switch (scan.kind()) {
      case TSqlPiece::Code: out += QLatin1Char('C'); break;
      case TSqlPiece::Quoted: out += QLatin1Char('Q'); break;
      case TSqlPiece::Comment: out += QLatin1Char('M'); break;
      case TSqlPiece::Parameter: out += QLatin1Char('P'); break;
      case TSqlPiece::Separator: out += QLatin1Char('S'); break;
    }
    out += QLatin1Char('[') + scan.text().toString() + QLatin1Char(']');
  }
  return out;
}

TEST(SqlScanner, ReadsTextAsTheServerDoes) {
  struct Case {
    const char* sql;
    const char* pieces;
  };
  const Case kCases[] = {
      {"", ""},
      {"select :a", "C[select ]P[:a]"},
      {"select :A, :a_1", "C[select ]P[:A]C[, ]P[:a_1]"},
      {"where b=?user and c=?", "C[where b=]P[?user]C[ and c=?]"},
      {"select :имя", "C[select ]P[:имя]"},
      {":1 :1a ?2b :$x", "C[:1 ]P[:1a]C[ ]P[?2b]C[ ]P[:$x]"},
      // "::" and ":=" are the server's own operators.
      {"a::int, @x := :a, x:=1", "C[a::int, @x := ]P[:a]C[, x:=1]"},
      // Quotes: backslashes in '...' and "...", doubled quotes in all three.
      {"':a' \":a\" `:a`", "Q[':a']C[ ]Q[\":a\"]C[ ]Q[`:a`]"},
      {"'it''s :a' \"say \"\"hi\"\"\" `a``b`", "Q['it''s :a']C[ ]Q[\"say \"\"hi\"\"\"]C[ ]Q[`a``b`]"},
      {"'a\\':a' :b", "Q['a\\':a']C[ ]P[:b]"},
      {"'\\\\':a", "Q['\\\\']P[:a]"},
      {"`a\\`:b", "Q[`a\\`]P[:b]"},
      {"'open :a; b", "Q['open :a; b]"},
      // Comments: "--" only before white space, a control character or the end.
      {"1 -- :zz\n, :a", "C[1 ]M[-- :zz]C[\n, ]P[:a]"},
      {"1 --\t:zz\n:a", "C[1 ]M[--\t:zz]C[\n]P[:a]"},
      {"5--:a", "C[5--]P[:a]"},
      {"5 --", "C[5 ]M[--]"},
      {"1 # :zz; x\n:a", "C[1 ]M[# :zz; x]C[\n]P[:a]"},
      {"/* :zz; */ :a", "M[/* :zz; */]C[ ]P[:a]"},
      {"/*!40101 SET x=1 */;", "M[/*!40101 SET x=1 */]S[;]"},
      {"/* open :a", "M[/* open :a]"},
      {"a/b*c", "C[a/b*c]"},
      // Separators outside quotes and comments.
      {"a; 'b;c'; `d;e`;", "C[a]S[;]C[ ]Q['b;c']S[;]C[ ]Q[`d;e`]S[;]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(pieces(QString::fromUtf8(c.sql)), QString::fromUtf8(c.pieces));
  }
}

TEST(SqlScanner, PieceDetails) {
  const QString sql = QStringLiteral("x = ?who");
  TSqlScanner scan(sql);
  ASSERT_TRUE(scan.next());
  EXPECT_EQ(scan.name(), QString());
  ASSERT_TRUE(scan.next());
  EXPECT_EQ(scan.kind(), TSqlPiece::Parameter);
  EXPECT_EQ(scan.position(), 4);
  EXPECT_EQ(scan.marker(), QLatin1Char('?'));
  EXPECT_EQ(scan.name(), QStringLiteral("who"));
  EXPECT_FALSE(scan.next());
}

// The parameter list of the console's definition files: every name once, in order, whatever
// its case, never from quotes or comments.
TEST(SqlScanner, ParameterNames) {
  struct Case {
    const char* sql;
    QStringList names;
  };
  const Case kCases[] = {
      {"select * from t where a = :x and b=?user and c = ':no' and d = :X and e::int",
       {"x", "user"}},
      {"select 1 -- :c\n/* :d */ # :e", {}},
      {"select :a, ?a, :b", {"a", "b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(SqlParamNames(QString::fromUtf8(c.sql)), c.names);
  }
}

}  // namespace
