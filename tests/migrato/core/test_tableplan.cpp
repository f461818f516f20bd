/*
 * Builds Firebird table metadata by hand, runs PlanTables on it and then StructureScript on the
 * plans. It checks the per-column zero rules, the range key, how an unmappable column is left out,
 * and the exact MySQL statements produced.
 */
#include <gtest/gtest.h>

#include "migrato/core/tableplan.h"

namespace {

// charLength is set only for VARCHAR and equals the byte length, so one byte per character. Every
// other type gets 0.
TFbColumn col(const char* name, int type, int length = 4) {
  TFbColumn c;
  c.name = QString::fromLatin1(name);
  c.type = type;
  c.length = length;
  c.charLength = type == fbtype::kVarchar ? length : 0;
  return c;
}

// The empty default generator stands for a table with no generator.
TFbTable table(const char* name, QList<TFbColumn> columns, QStringList key = {}, const char* generator = "") {
  TFbTable t;
  t.name = QString::fromLatin1(name);
  t.columns = columns;
  t.primaryKey = key;
  t.generator = QString::fromLatin1(generator);
  return t;
}

TEST(MigratoTablePlan, StructureScriptFromMetadata) {
  using namespace fbtype;
  const QList<TFbTable> tables{
      table("OBJGR", {col("ID", kInteger), col("OWNER", kInteger), col("TEXT", kVarchar, 255)}, {QStringLiteral("ID")}, "OBJGR_GEN"),
      table("SGN", {col("ID", kInteger), col("ID_MES", kInteger), col("SDATE", kTimestamp, 8)}, {QStringLiteral("ID")}, "SGN_GEN"),
      table("ZONE", {col("ID_OBJ", kInteger), col("N", kInteger), col("N_RAZDEL", kInteger)},
            {QStringLiteral("ID_OBJ"), QStringLiteral("N_RAZDEL"), QStringLiteral("N")}),
      table("ODD", {col("A", 26), col("B", kInteger)}),
  };
  // The plans come back in input order, one per table, including ODD.
  const QList<TTablePlan> plans = PlanTables(tables);
  ASSERT_EQ(plans.size(), 4);
  EXPECT_EQ(plans[0].rangeKey, QStringLiteral("ID"));
  EXPECT_TRUE(plans[0].hasAutoIncrementId());
  EXPECT_FALSE(plans[0].columns[0].zeroDropsRow);      // OBJGR keeps its root 0, as -1
  EXPECT_TRUE(plans[0].columns[0].zeroBecomesMinusOne);
  EXPECT_TRUE(plans[0].columns[1].zeroBecomesMinusOne);
  EXPECT_TRUE(plans[1].columns[0].zeroDropsRow);
  EXPECT_TRUE(plans[1].columns[1].zeroBecomesMinusOne);  // SGN.ID_MES
  // A single-column key becomes the range key. ZONE's three-column key gives none.
  EXPECT_TRUE(plans[2].rangeKey.isEmpty());              // three columns: read in one pass
  // Column A has type code 26, which has no mapping. It is removed, B remains, and one note
  // records the removal.
  ASSERT_EQ(plans[3].columns.size(), 1);                 // the unknown type is left out, with a note
  EXPECT_EQ(plans[3].notes.size(), 1);

  const QStringList script = StructureScript(plans);
  const QStringList expected{
      QStringLiteral("CREATE TABLE `objgr` (\n     `ID` INTEGER AUTO_INCREMENT PRIMARY KEY,\n     `OWNER` INTEGER,\n"
                     "     `TEXT` VARCHAR(255)\n) AUTO_INCREMENT=1 ENGINE=InnoDB DEFAULT CHARSET cp1251"),
      QStringLiteral("CREATE TABLE `sgn` (\n     `ID` INTEGER AUTO_INCREMENT PRIMARY KEY,\n     `ID_MES` INTEGER,\n"
                     "     `SDATE` DATETIME\n) AUTO_INCREMENT=1 ENGINE=InnoDB DEFAULT CHARSET cp1251"),
      QStringLiteral("CREATE TABLE `zone` (\n     `ID_OBJ` INTEGER,\n     `N` INTEGER,\n     `N_RAZDEL` INTEGER\n"
                     ") ENGINE=InnoDB DEFAULT CHARSET cp1251"),
      QStringLiteral("CREATE TABLE `odd` (\n     `B` INTEGER\n) ENGINE=InnoDB DEFAULT CHARSET cp1251"),
  };
  // Six statements come back. There are four CREATE TABLE statements in plan order, then a RECORDS
  // table that is not in the input, then one ALTER for the keyed table without a generator.
  ASSERT_EQ(script.size(), 6);
  // Generator tables get an inline AUTO_INCREMENT PRIMARY KEY and AUTO_INCREMENT=1. ZONE and ODD
  // get neither. Table names are lowercased while column names keep their case.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(script[i], expected[i]);
  EXPECT_TRUE(script[4].startsWith(QStringLiteral("CREATE TABLE `RECORDS` (\n     `ID` INTEGER AUTO_INCREMENT PRIMARY KEY,")));
  EXPECT_TRUE(script[4].contains(QStringLiteral("`CAR_POWER` INTEGER\n) AUTO_INCREMENT=1")));
  // One key of all its columns, in key order; generator tables have theirs already.
  EXPECT_EQ(script[5], QStringLiteral("ALTER TABLE `zone` ADD CONSTRAINT PRIMARY KEY(`ID_OBJ`, `N_RAZDEL`, `N`)"));
}

}  // namespace
