/*
 * Checks the name helpers that carry Firebird names to MySQL. GeneratorTable finds the table a
 * generator numbers, or gives empty when no single table applies. MySqlTableName gives the table
 * name the programs write. MySqlName backquotes an identifier. PlainFirebirdName tells plain
 * uppercase identifiers from everything else.
 */
#include <gtest/gtest.h>

#include "migrato/core/names.h"

namespace {

// The expected rules are these. The `_GEN` or `_GENERATOR` suffix is stripped after the
// surrounding spaces are trimmed. Engine-prefixed names, a bare `GEN` and the shared `GPS_GEN`
// give empty. A name without a suffix is its own table. For example, "  OBJGR_GEN " trims to
// "OBJGR_GEN" and loses "_GEN" to give "OBJGR".
TEST(MigratoNames, GeneratorNamesGiveTheirTables) {
  struct Case {
    const char* generator;
    const char* table;  // empty: no table
  };
  const Case kCases[] = {
      {"SGN_GEN", "SGN"},                       // sgn_gen, as Firebird keeps it
      {"OPR_GENERATOR", "OPR"},
      {"SUSER_GENERATOR                ", "SUSER"},  // RDB$ names come padded
      {"  OBJGR_GEN ", "OBJGR"},
      {"GPS_GEN", ""},                          // numbers the four history tables together
      {"RDB$SECURITY_CLASS", ""},               // the engine's own
      {"SQL$DEFAULT", ""},
      {"GEN", ""},
      {"MOBILE_ZONE_GEN", "MOBILE_ZONE"},
      {"COUNTER", "COUNTER"},                   // no suffix: the name itself
      {"", ""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.generator);
    EXPECT_EQ(GeneratorTable(QString::fromLatin1(k.generator)), QString::fromLatin1(k.table));
  }
}

// Some names come out lowercase (SGN gives sgn) and others stay uppercase (CNORD, RECORDS).
// Lowercase input "cnord" still gives "CNORD", so the choice does not depend on the input's case.
TEST(MigratoNames, TablesTakeTheNamesTheProgramsWrite) {
  struct Case {
    const char* firebird;
    const char* mysql;
  };
  const Case kCases[] = {
      {"SGN", "sgn"}, {"SUSER_ON_OBJGR", "suser_on_objgr"}, {"CNORD", "CNORD"}, {"RECORDS", "RECORDS"}, {"cnord", "CNORD"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.firebird);
    EXPECT_EQ(MySqlTableName(QString::fromLatin1(k.firebird)), QString::fromLatin1(k.mysql));
  }
}

TEST(MigratoNames, QuotingAndPlainNames) {
  EXPECT_EQ(MySqlName(QStringLiteral("sgn")), QStringLiteral("`sgn`"));
  // The embedded backquote is doubled, so the whole text stays one quoted identifier instead of
  // ending it early.
  EXPECT_EQ(MySqlName(QStringLiteral("a`; DROP DATABASE x; --")), QStringLiteral("`a``; DROP DATABASE x; --`"));
  struct Case {
    const char* name;
    bool plain;
  };
  // The expected rule: a plain name starts with an uppercase Latin letter and continues with
  // uppercase letters, digits, `_` or `$`. Empty, lowercase, mixed-case, leading-digit,
  // leading-underscore, spaced, punctuated and Cyrillic names are refused.
  const Case kCases[] = {{"OBJ", true},   {"ID_OBJGR", true}, {"RDB$X", true},     {"A1", true},
                         {"1A", false},   {"my col", false},  {"Имя", false},      {"X;DROP", false},
                         {"", false},     {"_X", false},
                         {"lower", false}, {"Mixed", false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // fromUtf8 is used so the Cyrillic case reaches the function as letters rather than as raw
    // bytes.
    EXPECT_EQ(PlainFirebirdName(QString::fromUtf8(k.name)), k.plain);
  }
}

}  // namespace
