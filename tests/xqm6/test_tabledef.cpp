/*
 * Tests text table definitions. ParseTableDef reads lines into a TTableDef, where lines of 20
 * bar-separated fields describe columns, lines of "#" plus a letter hold SQL fragments, and other
 * lines are remarks. AssembleQuery builds the select and refresh SQL from the columns and
 * fragments and adds per-user filters for some definition names; ReorderSelect swaps the order
 * clause. LoadTableDef, WriteBackColumns and WriteColumnVisibility read and rewrite definition
 * files located by TableDefPath, and the tests check that a rewrite keeps every other line intact.
 */
#include <gtest/gtest.h>

#include "tests/xqm6/qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/text/cp1251.h"
#include "xqm6/core/tabledef.h"

namespace {

// Twenty fields between 21 bars.
QString colLine(const QStringList& fields) {
  // Missing fields are padded with empty strings up to twenty, so tests spell out only the leading
  // fields they need.
  QStringList f = fields;
  while (f.size() < 20) f << QString();
  return QStringLiteral("|") + f.join(QLatin1Char('|')) + QStringLiteral("|");
}

TTableDef parse(const QStringList& lines) {
  TTableDef d;
  QString error;
  // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
  // value; on failure the test goes on with whatever was parsed.
  EXPECT_TRUE(ParseTableDef(lines, &d, &error)) << error.toStdString();
  return d;
}

void writeFile(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Text is stored as cp1251 bytes, and readFile decodes the same way, so round trips compare as
  // text.
  f.write(cp1251::encode(text));
}

QString readFile(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return cp1251::decode(f.readAll());
}

}  // namespace

TEST(TableDef, ColumnFieldsFollowTheirValueRules) {
  // Field positions as the assertions show them: 1 align, 2 read-only, 3 width, 4 field, 5 title,
  // 7 visible, 8 default, 9 colour, 10 sortable, 11 select expression, 12 page, 13 lookup, 14
  // lookup field, 15 group, 16 on pages, 17 edit width, 18 popup, 19 parent field, 20 drag field;
  // surrounding spaces are trimmed.
  const TTableDef d = parse({
      colLine({" l ", " f ", " 80 ", " id ", " Код ", "x", " t ", " 5 ", " clAqua ", " f ", " obj.id ",
               " Адрес ", " Пользователи ", " text ", " 3 ", "", " 150 ", " t ", " id_obj ", " src "}),
      colLine({"c", "t", "40", "obj", "Объект", "", "f", "", "clRed", "t", "", "", "-> select id, text from x",
               "text", "", "", "", "", "", ""}),
      colLine({"r", "", "60", "zona", "Зона", "", "", "", "", "", "", "", "", "", "", "f", "", "f", "", ""}),
  });
  ASSERT_EQ(d.columns.size(), 3);
  const TColumnDef& a = d.columns[0];
  EXPECT_EQ(a.align, TColumnAlign::Left);
  EXPECT_FALSE(a.readOnly);
  EXPECT_EQ(a.width, 80);
  EXPECT_EQ(a.field, "id");
  EXPECT_EQ(a.title, "Код");
  EXPECT_TRUE(a.visible);
  EXPECT_EQ(a.defaultValue, "5");
  EXPECT_EQ(a.color, "clAqua");
  EXPECT_FALSE(a.sortable);
  EXPECT_EQ(a.selectExpr, "obj.id");
  EXPECT_EQ(a.pageName(), "Адрес");
  EXPECT_EQ(a.lookup, "Пользователи");
  // A lookup counts as a statement only when it starts with "->", and here it is a plain name.
  EXPECT_FALSE(a.lookupIsStatement());
  EXPECT_EQ(a.lookupField, "text");
  EXPECT_EQ(a.lookupGroup, 3);
  EXPECT_TRUE(a.onPages);
  EXPECT_EQ(a.editWidth, 150);
  EXPECT_TRUE(a.popup);
  EXPECT_EQ(a.parentField, "id_obj");
  EXPECT_EQ(a.dragField, "src");

  const TColumnDef& b = d.columns[1];
  EXPECT_EQ(b.align, TColumnAlign::Center);
  EXPECT_TRUE(b.readOnly);
  EXPECT_FALSE(b.visible);
  EXPECT_FALSE(b.onPages);  // empty field 16 follows field 7
  // An empty page name reads as "Общие".
  EXPECT_EQ(b.pageName(), "Общие");
  EXPECT_TRUE(b.lookupIsStatement());
  // The statement is the lookup text without its "->" prefix and the space after it.
  EXPECT_EQ(b.lookupStatement(), "select id, text from x");
  // An empty group gives -1 and an empty edit width gives 200.
  EXPECT_EQ(b.lookupGroup, -1);
  EXPECT_EQ(b.editWidth, 200);
  EXPECT_FALSE(b.popup);

  const TColumnDef& c = d.columns[2];
  EXPECT_EQ(c.align, TColumnAlign::Right);
  EXPECT_TRUE(c.readOnly);   // anything but "f"
  EXPECT_TRUE(c.visible);
  // Field 16 set to "f" turns pages off directly, whatever field 7 says.
  EXPECT_FALSE(c.onPages);
}

TEST(TableDef, StatementLinesAndRemarks) {
  // Only lines starting with a bar are columns, so a remark may contain bars; "#" with a letter
  // and text is a statement keyed by that letter.
  const TTableDef d = parse({
      "Remark line with | inside",
      "#s from a where 1=1",
      "#o order by a.id",
      "#s   from b where x = :x   ",   // a later line replaces the earlier one
      "#i insert into b (id) values (:id)",
      "#",                              // too short: a remark
      "#t b",
      "#g b_gen",
      "## not a statement",
  });
  // The last #s line wins, and its text is trimmed on both sides.
  EXPECT_EQ(d.statement('s'), "from b where x = :x");
  EXPECT_EQ(d.order(), "order by a.id");
  EXPECT_EQ(d.statement('i'), "insert into b (id) values (:id)");
  // #t and #g are read back through table() and genTable(), and #o through order().
  EXPECT_EQ(d.table(), "b");
  EXPECT_EQ(d.genTable(), "b_gen");
  // A letter that never appears gives an empty string.
  EXPECT_TRUE(d.statement('u').isEmpty());
  EXPECT_TRUE(d.columns.isEmpty());
}

TEST(TableDef, BadNumbersAndShortLinesAreErrors) {
  struct Case {
    const char* what;
    QString line;
  };
  const Case kCases[] = {
      {"width not a number", colLine({"l", "f", "wide", "id"})},
      {"empty width", colLine({"l", "f", "", "id"})},
      {"group not a number", colLine({"l", "f", "10", "id", "", "", "", "", "", "", "", "", "", "", "g1"})},
      {"edit width not a number", colLine({"l", "f", "10", "id", "", "", "", "", "", "", "", "", "", "", "", "", "x"})},
      {"too few bars", "| l | f | 10 | id |"},
  };
  // Each line on its own must fail and leave a message: a width, group or edit width that is not a
  // number, an empty width, and a line with too few bars.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TTableDef d;
    QString error;
    EXPECT_FALSE(ParseTableDef({c.line}, &d, &error));
    EXPECT_FALSE(error.isEmpty());
  }
}

TEST(TableDef, UnionPartsGetTheirOwnSelectLists) {
  // Select expressions and statements are split on "#"; part k of each column's expression goes
  // into the k-th select of the union, and a column with no expression contributes nothing.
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
  QString error;
  ASSERT_TRUE(AssembleQuery(d, TQueryUser{}, &q, &error)) << error.toStdString();
  // Parts are trimmed and joined with commas, each select is followed by its part of #s, the
  // selects are joined by "union", and #o comes once at the end; the refresh query built from #r
  // gets no order clause.
  EXPECT_EQ(q.select,
            "select sgn.id,'live' as src\nfrom sgn where sgn.id > 0\nunion\n"
            "select arc.id_sgn,'archive' as src\nfrom arc where arc.id > 0\norder by id");
  EXPECT_EQ(q.refresh,
            "select sgn.id,'live' as src\nfrom sgn where sgn.id = :id\nunion\n"
            "select arc.id_sgn,'archive' as src\nfrom arc where arc.id_sgn = :id");

  // An expression with the wrong number of parts cannot be assembled.
  d.columns[0].selectExpr = "sgn.id";
  // One part against two from clauses makes the counts differ, so assembly fails.
  EXPECT_FALSE(AssembleQuery(d, TQueryUser{}, &q, &error));
}

TEST(TableDef, UserFiltersOfTheFilteredDefinitions) {
  // The object filter is inserted exactly as given, spaces included.
  const QString filter = " (obj.id in (select id_obj from web_users_on_objs where id_user=7)) ";
  // Each TQueryUser takes the user id, three flags and the object filter, in that order; the cases
  // below vary the flags and the filter.
  const TQueryUser admin{7, true, true, true, ""};
  const TQueryUser seesAll{7, false, true, false, ""};
  const TQueryUser limited{7, false, true, false, filter};
  const TQueryUser limitedCritical{7, false, false, false, filter};
  const TQueryUser ctrlUser{7, false, true, true, filter};
  const QString events = "from sgn left join obj on obj.id = sgn.id_obj\nWHERE sgn.id > 0";
  const QString objects = "From obj where (obj.id <> -1) and (obj.id <> 9999)";
  struct Case {
    const char* what;
    QString name;
    QString body;
    TQueryUser user;
    QString expected;
  };
  // As the cases show: with the first flag set nothing is added; a non-empty filter goes after
  // "where" followed by "and"; a cleared second flag adds the message-group condition after the
  // last "where"; for "Охраняемые объекты" a set third flag appends the filter at the end instead.
  // Names match without regard to case.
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
    // The single column gives the "select x.id" line that every expectation starts with.
    TTableDef d = parse({colLine({"l", "t", "10", "id", "", "", "", "", "", "", "x.id"}), "#s " + c.body});
    d.statements.insert('s', c.body);  // keep the line break of the case
    d.name = c.name;
    TQueryTexts q;
    QString error;
    ASSERT_TRUE(AssembleQuery(d, c.user, &q, &error)) << error.toStdString();
    EXPECT_EQ(q.select, "select x.id\n" + c.expected + "\n");
  }
}

TEST(TableDef, RestrictedUserWithoutWhereSeesNothingRatherThanEverything) {
  // #s has no "where" to insert the object filter into, so assembly fails rather than return the
  // unfiltered query.
  TTableDef d = parse({colLine({"l", "t", "10", "id", "", "", "", "", "", "", "sgn.id"}), "#s from sgn"});
  d.name = "Сигналы";
  TQueryTexts q;
  QString error;
  EXPECT_FALSE(AssembleQuery(d, TQueryUser{3, false, true, false, " (obj.id in (1)) "}, &q, &error));
  // A default user, with no filter, assembles the same definition without trouble.
  EXPECT_TRUE(AssembleQuery(d, TQueryUser{}, &q, &error));
}

TEST(TableDef, SortLine) {
  QString sql = "select a\nfrom t\norder by a";
  // The "order by" line is replaced by one naming the new sort; SQL without such a line makes the
  // call return false.
  EXPECT_TRUE(ReorderSelect(&sql, "b"));
  EXPECT_EQ(sql, "select a\nfrom t\norder by b");
  QString noOrder = "select a\nfrom t\n";
  EXPECT_FALSE(ReorderSelect(&noOrder, "b"));
}

TEST(TableDef, WriteBackMovesColumnLinesFirstAndRewritesOnlyWidths) {
  QTemporaryDir dir;
  // The width padding differs between these lines, which shows which lines keep their exact text
  // after the rewrite.
  const QString a = "| l | f |    80| id | Код | | t | | | t | t.id | | | | | | | | | |";
  const QString b = "| l | f |  50 | name | Имя | | t | | | t | t.name | | | | | | | | | |";
  const QString hidden = "| l | f | 30 | secret | Тайна | | f | | | t | t.secret | | | | | | | | | |";
  const QString c = "| l | f |9| note | Заметка | | t | | | t | t.note | | | | | | | | | |";
  const QString text = "Заголовок\r\n" + a + "\r\n; remark between columns\r\n" + b + "\r\n" + hidden +
                       "\r\n#s from t where 1=1\r\n" + c + "\r\n";
  // The file mixes a title, a remark between columns, a hidden column, and a statement followed by
  // one more column.
  writeFile(TableDefPath(dir.path(), "Т"), text);
  TTableDef d;
  QString error;
  ASSERT_TRUE(LoadTableDef(dir.path(), "Т", &d, &error)) << error.toStdString();

  // The grid shows note, id, name; id widened 80 -> 120, note 9 -> 1234 (longer than its field).
  ASSERT_TRUE(WriteBackColumns(TableDefPath(dir.path(), "Т"), &d,
                               {{"note", 1234}, {"id", 120}, {"name", 50}}, &error))
      << error.toStdString();
  // Rewritten order: the grid's columns first, in grid order (note, id, name), then the column not
  // in the grid, then the other lines in their original order. Only changed widths are rewritten,
  // so name's line with width 50 keeps its spacing, while id and note get new width fields and the
  // rest of their lines stays the same.
  const QString expected =
      "| l | f |1234 | note | Заметка | | t | | | t | t.note | | | | | | | | | |\r\n"
      "| l | f |  120 | id | Код | | t | | | t | t.id | | | | | | | | | |\r\n" + b + "\r\n" + hidden +
      "\r\nЗаголовок\r\n; remark between columns\r\n#s from t where 1=1\r\n";
  EXPECT_EQ(readFile(TableDefPath(dir.path(), "Т")), expected);
  // The loaded definition is reordered the same way and carries the new widths.
  EXPECT_EQ(d.columns[1].width, 120);
  EXPECT_EQ(d.columns[0].field, "note");

  // A missing file is left alone.
  EXPECT_TRUE(WriteBackColumns(dir.filePath("missing.txt"), &d, {{"id", 10}}, &error));
  // No file is created for a missing path, yet the call reports success.
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.txt")));
}

TEST(TableDef, VisibilityRewriteTouchesOnlyField7) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.txt");
  writeFile(path, "rem\r\n| l | f | 80 | sdate | Дата | | t | | | t | s.sdate | | | | | | | | | |\r\n"
                  "| l | f | 80 | mes | Событие | | f | | | t | m.mes | | | | | | | | | |\r\n#s from s\r\n");
  QString error;
  // "MES" finds column mes, so names match without regard to case; every other character of each
  // line stays the same.
  ASSERT_TRUE(WriteColumnVisibility(path, {{"sdate", false}, {"MES", true}}, &error));
  EXPECT_EQ(readFile(path), "rem\r\n| l | f | 80 | sdate | Дата | | f | | | t | s.sdate | | | | | | | | | |\r\n"
                            "| l | f | 80 | mes | Событие | | t | | | t | m.mes | | | | | | | | | |\r\n#s from s\r\n");
}

TEST(TableDef, DefinitionFilesOfEveryShape) {
  QTemporaryDir dir;
  // One column line in cp1251; it is repeated 300 times for the oversized case.
  const QByteArray column = cp1251::encode(colLine({"l", "f", "80", "id", "Код", "", "t"}));
  QByteArray many;
  for (int i = 0; i < 300; ++i) many += column + "\r\n";
  struct Case {
    const char* name;
    QByteArray bytes;
    bool loads;
    int columns;
    QString title;  // of the first column, after its visibility was rewritten
  };
  // A truncated column line fails to load; a 100000-byte remark with 300 columns loads in full;
  // bytes that form no column or statement load as zero columns; a title byte with no cp1251
  // character comes back as U+FFFD.
  const Case kCases[] = {
      {"valid", "rem\r\n" + column + "\r\n#s from t\r\n", true, 1, QStringLiteral("Код")},
      {"truncated", "rem\r\n" + column.left(20), false, 0, QString()},
      {"oversized", QByteArray(100000, 'r') + "\r\n" + many + "#s from t\r\n", true, 300,
       QStringLiteral("Код")},
      {"garbage", QByteArray("\xff\xfe\x01\x02 garbage\r\n\x98#z\x00\r\n#\xff x", 24), true, 0, QString()},
      // 0x98 has no cp1251 character: the file is rewritten as UTF-8 rather than lose it.
      {"unassigned byte", cp1251::encode(colLine({"l", "f", "80", "id", "Ко?", "", "t"})).replace('?', '\x98'),
       true, 1, QStringLiteral("Ко\uFFFD")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The case name doubles as the definition name, so each case gets its own file.
    const QString name = QString::fromLatin1(c.name);
    QFile f(TableDefPath(dir.path(), name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    TTableDef d;
    QString error;
    ASSERT_EQ(LoadTableDef(dir.path(), name, &d, &error), c.loads) << error.toStdString();
    if (!c.loads) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    ASSERT_EQ(d.columns.size(), c.columns);
    if (c.columns == 0) continue;
    // The rewritten file is loaded again to check that it kept the column count and the title,
    // including the replacement character of the last case.
    ASSERT_TRUE(WriteColumnVisibility(f.fileName(), {{"id", false}}, &error)) << error.toStdString();
    TTableDef back;
    ASSERT_TRUE(LoadTableDef(dir.path(), name, &back, &error)) << error.toStdString();
    ASSERT_EQ(back.columns.size(), c.columns);
    EXPECT_EQ(back.columns[0].title, c.title);
    EXPECT_FALSE(back.columns[0].visible);
  }
}

TEST(TableDef, InstalledDefinitionsParseAndAssemble) {
  // GX_INSTALL_DIR is a string macro pasted into the path; every definition under options must
  // load, assemble and have columns.
  const QDir options(QStringLiteral(GX_INSTALL_DIR "/options"));
  const QStringList files = options.entryList({"*.txt"}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    TTableDef d;
    QString error;
    // chopped(4) drops ".txt", because LoadTableDef takes the definition name and builds the path
    // itself.
    ASSERT_TRUE(LoadTableDef(options.path(), f.chopped(4), &d, &error)) << error.toStdString();
    TQueryTexts q;
    // Assembled for a restricted user with an object filter, so definitions subject to user
    // filters must offer a "where" to insert it into.
    EXPECT_TRUE(AssembleQuery(d, TQueryUser{2, false, false, false, " (obj.id in (select 1)) "}, &q, &error))
        << error.toStdString();
    EXPECT_FALSE(d.columns.isEmpty());
  }
}
