/*
 * Checks how AssembleQuery builds select and refresh texts from a parsed table definition and a
 * TQueryUser. A column's select expression and the #s/#r statements are split on '#' into union
 * parts, and each part pairs its own column expressions with its own from-clause. User filters are
 * put into the where of definitions named as events or as guarded objects. A restricted user whose
 * statement has no where makes assembly fail. Other tests cover ReorderSelect and the assembly of
 * every installed definition file.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QDir>

#include "tests/support/resultcheck.h"
#include "tests/xqm6/core/tabledeftesting.h"
#include "xqm6/core/queryassembly.h"

// The id and src columns each have two '#' parts, and note has no select expression, so it adds
// nothing. Part one selects sgn.id and 'live' as src, and part two selects arc.id_sgn and
// 'archive' as src. The #o clause is added once, after the last union part, and only to the select
// text: the expected refresh text has no order by.
TEST(QueryAssembly, UnionPartsGetTheirOwnSelectLists) {
  TTableDef d = parse({
      colLine({"l", "t", "10", "id", "", "", "", "", "", "", "sgn.id # arc.id_sgn"}),
      colLine({"l", "t", "10", "note", "", "", "", "", "", "", ""}),  // adds nothing
      colLine({"l", "t", "10", "src", "", "", "", "", "", "", " 'live' as src # 'archive' as src "}),
      "#s from sgn where sgn.id > 0 # from arc where arc.id > 0",
      "#r from sgn where sgn.id = :id # from arc where arc.id_sgn = :id",
      "#o order by id",
  });
  d.name = "Архив";
  TQueryTexts q;
  // A default-constructed user adds nothing, so both statements appear in the texts exactly as
  // written.
  ASSERT_TRUE(Succeeded(AssembleQuery(d, TQueryUser{}, &q)));
  EXPECT_EQ(q.select,
            "select sgn.id,'live' as src\nfrom sgn where sgn.id > 0\nunion\n"
            "select arc.id_sgn,'archive' as src\nfrom arc where arc.id > 0\norder by id");
  EXPECT_EQ(q.refresh,
            "select sgn.id,'live' as src\nfrom sgn where sgn.id = :id\nunion\n"
            "select arc.id_sgn,'archive' as src\nfrom arc where arc.id_sgn = :id");

  // An expression with the wrong number of parts cannot be assembled.
  d.columns[0].selectExpr = "sgn.id";
  // Now id has one part while src and the statements still have two, so the part counts differ.
  EXPECT_TRUE(Failed(AssembleQuery(d, TQueryUser{}, &q)));
}

TEST(QueryAssembly, UserFiltersOfTheFilteredDefinitions) {
  const QString filter = " (obj.id in (select id_obj from web_users_on_objs where id_user=7)) ";
  // Admin sets all three flags. With an empty filter and the third flag set, the statement is
  // unchanged. Clearing the third flag adds the mes.id_mesgrp condition. A non-empty filter
  // becomes the first where condition, joined by "and". For the guarded-objects definition,
  // setting the fourth flag appends the trimmed filter at the end instead.
  const TQueryUser admin{7, true, true, true, ""};
  const TQueryUser seesAll{7, false, true, false, ""};
  const TQueryUser limited{7, false, true, false, filter};
  const TQueryUser limitedCritical{7, false, false, false, filter};
  const TQueryUser ctrlUser{7, false, true, true, filter};
  // The mixed-case WHERE and From and the line break show that the keywords are found regardless
  // of letter case and that the text around them is kept.
  const QString events = "from sgn left join obj on obj.id = sgn.id_obj\nWHERE sgn.id > 0";
  const QString objects = "From obj where (obj.id <> -1) and (obj.id <> 9999)";
  struct Case {
    const char* what;
    QString name;
    QString body;
    TQueryUser user;
    QString expected;
  };
  // The lowercase "сигналы" in the group case is still filtered, so names match regardless of
  // case. A definition with another name is left alone even for the most limited user.
  const Case kCases[] = {
      {"admin sees all events", "Сигналы", events, admin, events},
      {"user who sees all objects", "Сигналы", events, seesAll, events},
      {"object filter", "Сигналы", events, limited,
       "from  sgn left join obj on obj.id = sgn.id_obj\nWHERE " + filter + " and  sgn.id > 0"},
      // The group filter follows the last "where", which is the object filter's own; the
      // condition still refers to the outer row's message.
      {"object and message-group filter", "сигналы", events, limitedCritical,
       "from  sgn left join obj on obj.id = sgn.id_obj\nWHERE  (obj.id in (select id_obj from web_users_on_objs "
       "where ( (mes.id_mesgrp = 1) or (mes.id_mesgrp = 3) )  and  id_user=7))  and  sgn.id > 0"},
      {"message groups only", "Сигналы", events, TQueryUser{7, false, false, true, ""},
       "from sgn left join obj on obj.id = sgn.id_obj\nWHERE ( (mes.id_mesgrp = 1) or (mes.id_mesgrp = 3) )  and  sgn.id > 0"},
      {"objects, admin", "Охраняемые объекты", objects, admin, objects},
      {"objects, ctrl without admin", "Охраняемые объекты", objects, ctrlUser,
       objects + " and (obj.id in (select id_obj from web_users_on_objs where id_user=7))"},
      {"objects, no ctrl, limited", "Охраняемые объекты", objects, limited,
       "From  obj where " + filter + " and  (obj.id <> -1) and (obj.id <> 9999)"},
      {"objects, no ctrl, sees all", "Охраняемые объекты", objects, seesAll, objects},
      {"other definitions are never filtered", "Сообщения", events, limitedCritical, events},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TTableDef d = parse({colLine({"l", "t", "10", "id", "", "", "", "", "", "", "x.id"}), "#s " + c.body});
    d.statements.insert('s', c.body);  // keep the line break of the case
    d.name = c.name;
    TQueryTexts q;
    ASSERT_TRUE(Succeeded(AssembleQuery(d, c.user, &q)));
    // The expected text is "select", the column list, a line break, the from-clause and a closing
    // line break.
    EXPECT_EQ(q.select, "select x.id\n" + c.expected + "\n");
  }
}

TEST(QueryAssembly, RestrictedUserWithoutWhereSeesNothingRatherThanEverything) {
  TTableDef d = parse({colLine({"l", "t", "10", "id", "", "", "", "", "", "", "sgn.id"}), "#s from sgn"});
  d.name = "Сигналы";
  TQueryTexts q;
  // This user has an object filter, but "from sgn" has no where to take it, so assembly fails
  // rather than returning an unfiltered query. The same definition assembles for a user without a
  // filter.
  EXPECT_TRUE(Failed(AssembleQuery(d, TQueryUser{3, false, true, false, " (obj.id in (1)) "}, &q)));
  EXPECT_TRUE(Succeeded(AssembleQuery(d, TQueryUser{}, &q)));
}

TEST(QueryAssembly, SortLine) {
  QString sql = "select a\nfrom t\norder by a";
  // ReorderSelect replaces the text after "order by" and reports whether an order by line was
  // there.
  EXPECT_TRUE(ReorderSelect(&sql, "b"));
  EXPECT_EQ(sql, "select a\nfrom t\norder by b");
  QString noOrder = "select a\nfrom t\n";
  EXPECT_FALSE(ReorderSelect(&noOrder, "b"));
}

TEST(QueryAssembly, InstalledDefinitionsParseAndAssemble) {
  const QDir options(QStringLiteral(GX_INSTALL_DIR "/options"));
  const QStringList files = options.entryList({"*.txt"}, QDir::Files);
  // Without this guard, an empty options folder would let the loop pass without checking anything.
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    TTableDef d;
    // chopped(4) drops the ".txt" extension, because LoadTableDef takes the definition's name.
    ASSERT_TRUE(Succeeded(LoadTableDef(options.path(), f.chopped(4), &d)));
    TQueryTexts q;
    EXPECT_TRUE(Succeeded(AssembleQuery(d, TQueryUser{2, false, false, false, " (obj.id in (select 1)) "}, &q)));
    EXPECT_FALSE(d.columns.isEmpty());
  }
}
