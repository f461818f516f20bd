/*
 * SplitSqlScript cuts a script at semicolons outside quotes and comments and trims each piece.
 * Pieces that are empty or only comment are dropped, as ";; ;" and the lone trailing "-- tail"
 * show. A comment before a statement stays with it, and an unterminated quote keeps the rest of
 * the script in one statement.
 */
#include <gtest/gtest.h>

#include "shared/db/sqlscript.h"

namespace {

TEST(SqlScript, SplitsAtSemicolonsOutsideQuotesAndComments) {
  struct Case {
    const char* script;
    QStringList statements;
  };
  const Case kCases[] = {
      {"create table a (x int);\ninsert into a values (1);\n",
       {"create table a (x int)", "insert into a values (1)"}},
      {"select 1", {"select 1"}},
      {";; ;\n", {}},
      {"-- only a comment;\n# another; \n/* and; another */", {}},
      {"select 'a;b'; select \"c;d\"; select `e;f`",
       {"select 'a;b'", "select \"c;d\"", "select `e;f`"}},
      {"select 'it''s; fine'; select 2", {"select 'it''s; fine'", "select 2"}},
      {"select 'a\\';b'; select 3", {"select 'a\\';b'", "select 3"}},
      {"-- head\ncreate table t (x int); -- tail", {"-- head\ncreate table t (x int)"}},
      {"select 1 /* ; */ + 1; select 2", {"select 1 /* ; */ + 1", "select 2"}},
      {"select 1 # x; y\n; select 2", {"select 1 # x; y", "select 2"}},
      // "--" before anything but white space is two minus signs, as the server reads it.
      {"select 5--1; select 2", {"select 5--1", "select 2"}},
      {"select 'open; select 2", {"select 'open; select 2"}},
      {"select :a; select ?b", {"select :a", "select ?b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    // A newline ending a # comment is trimmed off with the rest of the statement's edges, giving
    // "select 1 # x; y".
    EXPECT_EQ(SplitSqlScript(QString::fromUtf8(c.script)), c.statements);
  }
}

}  // namespace
