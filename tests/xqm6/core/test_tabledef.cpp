/*
 * Checks the table-definition text format: bar-separated column lines, "#x" statement lines, and
 * remark lines. These are parsed by ParseTableDef and LoadTableDef, and written back by
 * WriteBackColumns and WriteColumnVisibility. These tests write and read files as cp1251 with CRLF
 * line ends. The writers change only the fields they own and keep every other line. The last test
 * sends truncated, oversized, garbage and unencodable files through load, visibility rewrite and
 * reload.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/text/cp1251.h"
#include "tests/support/resultcheck.h"
#include "tests/xqm6/core/tabledeftesting.h"
#include "xqm6/core/tabledef.h"

namespace {

// ASSERT inside a void helper returns only from the helper, not from the calling test.
void writeFile(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(cp1251::encode(text));
}

// Decoding as cp1251 lets the tests compare file contents as QStrings.
QString readFile(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return cp1251::decode(f.readAll());
}

}  // namespace

TEST(TableDef, ColumnFieldsFollowTheirValueRules) {
  // Every field is trimmed before use. The first line fills all twenty fields. The second and
  // third lines show the defaults: an empty page name gives a fixed name, an empty group gives -1,
  // and an empty edit width gives 200. A lookup starting with "->" is a statement, returned
  // without the arrow. Field 2 reads false only for "f", and field 7 is visible unless it is "f".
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
  EXPECT_EQ(b.pageName(), "Общие");
  EXPECT_TRUE(b.lookupIsStatement());
  EXPECT_EQ(b.lookupStatement(), "select id, text from x");
  EXPECT_EQ(b.lookupGroup, -1);
  EXPECT_EQ(b.editWidth, 200);
  EXPECT_FALSE(b.popup);

  const TColumnDef& c = d.columns[2];
  EXPECT_EQ(c.align, TColumnAlign::Right);
  EXPECT_TRUE(c.readOnly);   // anything but "f"
  EXPECT_TRUE(c.visible);
  EXPECT_FALSE(c.onPages);
}

// Statement lines are "#", a letter and a space, with the text trimmed. A lone "#" or a "##" line
// is a remark, and so is the first line: it contains a bar but adds no column. order, table and
// genTable return the #o, #t and #g texts.
TEST(TableDef, StatementLinesAndRemarks) {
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
  EXPECT_EQ(d.statement('s'), "from b where x = :x");
  EXPECT_EQ(d.order(), "order by a.id");
  EXPECT_EQ(d.statement('i'), "insert into b (id) values (:id)");
  EXPECT_EQ(d.table(), "b");
  EXPECT_EQ(d.genTable(), "b_gen");
  EXPECT_TRUE(d.statement('u').isEmpty());
  EXPECT_TRUE(d.columns.isEmpty());
}

// An empty width is an error here, unlike an empty group or edit width, which take defaults. A
// line with too few bars cannot be split into the fields required.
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
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TTableDef d;
    const TResult r = ParseTableDef({c.line}, &d);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().isEmpty());
  }
}



// WriteBackColumns gets the grid order as field and width pairs. It moves the column lines to the
// top in that order. Columns not in the grid follow in their file order, and then the other lines
// in theirs. A changed width is written as the number and one space, padded on the left to the old
// field length. "    80" (six characters) becomes "  120 ", and "9" grows to "1234 ". The
// definition in memory takes the same order and widths.
TEST(TableDef, WriteBackMovesColumnLinesFirstAndRewritesOnlyWidths) {
  QTemporaryDir dir;
  const QString a = "| l | f |    80| id | Код | | t | | | t | t.id | | | | | | | | | |";
  const QString b = "| l | f |  50 | name | Имя | | t | | | t | t.name | | | | | | | | | |";
  const QString hidden = "| l | f | 30 | secret | Тайна | | f | | | t | t.secret | | | | | | | | | |";
  const QString c = "| l | f |9| note | Заметка | | t | | | t | t.note | | | | | | | | | |";
  const QString text = "Заголовок\r\n" + a + "\r\n; remark between columns\r\n" + b + "\r\n" + hidden +
                       "\r\n#s from t where 1=1\r\n" + c + "\r\n";
  writeFile(TableDefPath(dir.path(), "Т"), text);
  TTableDef d;
  ASSERT_TRUE(Succeeded(LoadTableDef(dir.path(), "Т", &d)));

  // The grid shows note, id, name; id widened 80 -> 120, note 9 -> 1234 (longer than its field).
  ASSERT_TRUE(Succeeded(WriteBackColumns(TableDefPath(dir.path(), "Т"), &d,
                               {{"note", 1234}, {"id", 120}, {"name", 50}})));
  const QString expected =
      "| l | f |1234 | note | Заметка | | t | | | t | t.note | | | | | | | | | |\r\n"
      "| l | f |  120 | id | Код | | t | | | t | t.id | | | | | | | | | |\r\n" + b + "\r\n" + hidden +
      "\r\nЗаголовок\r\n; remark between columns\r\n#s from t where 1=1\r\n";
  EXPECT_EQ(readFile(TableDefPath(dir.path(), "Т")), expected);
  EXPECT_EQ(d.columns[1].width, 120);
  EXPECT_EQ(d.columns[0].field, "note");

  // A missing file is left alone.
  EXPECT_TRUE(Succeeded(WriteBackColumns(dir.filePath("missing.txt"), &d, {{"id", 10}})));
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.txt")));
}

TEST(TableDef, VisibilityRewriteTouchesOnlyField7) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.txt");
  writeFile(path, "rem\r\n| l | f | 80 | sdate | Дата | | t | | | t | s.sdate | | | | | | | | | |\r\n"
                  "| l | f | 80 | mes | Событие | | f | | | t | m.mes | | | | | | | | | |\r\n#s from s\r\n");
  // Field names match regardless of case, so "MES" finds mes. Only field 7 changes, to t or f, and
  // the remark and statement lines come back unchanged.
  ASSERT_TRUE(Succeeded(WriteColumnVisibility(path, {{"sdate", false}, {"MES", true}})));
  EXPECT_EQ(readFile(path), "rem\r\n| l | f | 80 | sdate | Дата | | f | | | t | s.sdate | | | | | | | | | |\r\n"
                            "| l | f | 80 | mes | Событие | | t | | | t | m.mes | | | | | | | | | |\r\n#s from s\r\n");
}


// A truncated column line fails to load. A 100000-character remark followed by 300 columns loads
// them all. Unreadable bytes load as remarks with no columns.
TEST(TableDef, DefinitionFilesOfEveryShape) {
  QTemporaryDir dir;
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
    const QString name = QString::fromLatin1(c.name);
    QFile f(TableDefPath(dir.path(), name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    TTableDef d;
    const TResult loaded = LoadTableDef(dir.path(), name, &d);
    ASSERT_EQ(loaded.ok(), c.loads) << loaded.text().toStdString();
    if (!c.loads) {
      EXPECT_FALSE(loaded.error().isEmpty());
      continue;
    }
    ASSERT_EQ(d.columns.size(), c.columns);
    // Files without columns have nothing for the visibility rewrite to change.
    if (c.columns == 0) continue;
    // The reload shows that the rewrite kept the title and hid the first column.
    ASSERT_TRUE(Succeeded(WriteColumnVisibility(f.fileName(), {{"id", false}})));
    TTableDef back;
    ASSERT_TRUE(Succeeded(LoadTableDef(dir.path(), name, &back)));
    ASSERT_EQ(back.columns.size(), c.columns);
    EXPECT_EQ(back.columns[0].title, c.title);
    EXPECT_FALSE(back.columns[0].visible);
  }
}
