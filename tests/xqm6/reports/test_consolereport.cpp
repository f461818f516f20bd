/*
 * Checks three pure helpers of the console report: where an object filter is spliced into a report
 * statement, which report paths count as restricted and which row values get bound, and how a
 * period turns into start and end texts. The filter cases pin the exact spacing of the output,
 * including the doubled space after "from" and after "and".
 */
#include <gtest/gtest.h>

#include "xqm6/reports/consolereport.h"

namespace {

TEST(ConsoleReport, ObjectFilterGoesIntoTheOutermostStatement) {
  // "(F)" stands for any filter text, so the expected strings show only where it lands.
  const QString f = QStringLiteral("(F)");
  struct Case {
    const char* name;
    const char* sql;
    const char* expected;
  };
  // The filter follows the outermost "where" and is joined with " and ". Without a where, " where
  // (F)" comes before "order by", or at the very end. Nested selects, quoted text and comments are
  // skipped, upper case keywords still match, and a statement that is not a select comes back
  // unchanged.
  const Case cases[] = {
      {"where clause", "select obj.id from obj where obj.id > 0 order by obj.id",
       "select obj.id from  obj where (F) and  obj.id > 0 order by obj.id"},
      {"no where, order by", "select obj.id from obj order by obj.id", "select obj.id from  obj  where (F) order by obj.id"},
      {"no where at all", "select * from obj", "select * from  obj where (F) "},
      {"nested selects skipped",
       "select o.id, (select count(*) from arc where arc.id_obj = o.id) n from obj as o where o.id in (select id_obj from sgn where x=1) group by o.id",
       "select o.id, (select count(*) from arc where arc.id_obj = o.id) n from  obj as o where (F) and  o.id in (select id_obj from sgn where x=1) group by o.id"},
      {"words in quotes and comments are not keywords",
       "select 'from where' as t, obj.id /* where */ from obj where obj.s1 = 'a where b'",
       "select 'from where' as t, obj.id /* where */ from  obj where (F) and  obj.s1 = 'a where b'"},
      {"upper case", "SELECT OBJ.ID FROM OBJ WHERE OBJ.ID > 0", "SELECT OBJ.ID FROM  OBJ WHERE (F) and  OBJ.ID > 0"},
      {"not a select", "update obj set s1 = 1", "update obj set s1 = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InsertObjectFilter(QString::fromUtf8(c.sql), f).toStdString(), c.expected);
  }
}

TEST(ConsoleReport, RestrictedPathsAndRowParameters) {
  // The cases expect separators of both kinds and any letter case, and need an "Общие" folder
  // together with a name or folder starting with "объект".
  for (const char* p : {"/opt/x/reports/Общие/объекты и SIM.tbr", "C:\\x\\reports\\Общие\\Объект\\a.tbr",
                        "/x/REPORTS/общие/ОБЪЕКТ.tbr"})
    EXPECT_TRUE(IsRestrictedReportPath(QString::fromUtf8(p))) << p;
  // Each of these has only one of the two parts, so neither is restricted.
  for (const char* p : {"/x/reports/Общие/События.tbr", "/x/reports/Объект/Карточка.tbr"})
    EXPECT_FALSE(IsRestrictedReportPath(QString::fromUtf8(p))) << p;

  const TConsoleReportParams row = {{"id_obj", 5}, {"id", 77}, {"zona", 3}};
  // Only placeholders that the statement names get a value from the row.
  const TSqlParams p = ParamsForStatement(
      QStringLiteral("select * from arc where (id_obj = :id_obj) and id = :id and zona in (:zona)"), row);
  EXPECT_EQ(p.value("id_obj").toLongLong(), 5);
  EXPECT_EQ(p.value("zona").toLongLong(), 3);
  EXPECT_FALSE(p.contains("id"));  // ":id" not directly followed by ")"
}

TEST(ConsoleReport, PeriodTexts) {
  TConsolePeriod p{QDate(2024, 3, 1), QDate(2024, 3, 5)};
  // With no times set, the period covers whole days, from 00:00:00 on the first date to 23:59:59
  // on the last.
  EXPECT_EQ(PeriodStartText(p), "01.03.2024 00:00:00");
  EXPECT_EQ(PeriodEndText(p), "05.03.2024 23:59:59");
  // With times given as hours and minutes, the start gets ":00" seconds and the end gets ":59".
  p.fromTime = QStringLiteral("08:30");
  p.toTime = QStringLiteral("17:15");
  EXPECT_EQ(PeriodStartText(p), "01.03.2024 08:30:00");
  EXPECT_EQ(PeriodEndText(p), "05.03.2024 17:15:59");
}

}  // namespace
