// The console's table definition files (options/<name>.txt): read, assembled into statements,
// and rewritten for column visibility, order and widths, then read back.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shared/db/sqlscanner.h"
#include "tests/fuzz/fuzzcheck.h"
#include "xqm6/core/queryassembly.h"
#include "xqm6/core/tabledef.h"

namespace {

// The table name, which TableDefPath turns into the file that each run overwrites.
const QString kName = QStringLiteral("fuzz");

// Static, so one temporary folder serves every run of the process.
QString folder() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/gx-fuzz-def-XXXXXX"));
  return dir.path();
}

// What a column says, without the line it came from.
QString columnText(const TColumnDef& c) {
  // Fields are joined with 0x1F, so two columns compare equal only when each listed field does;
  // width, visibility and line are left out because the later checks let those change.
  return QStringList{QString::number(int(c.align)), QString::number(c.readOnly), c.field, c.title,
                     c.defaultValue, c.color, QString::number(c.sortable), c.selectExpr, c.page,
                     c.lookup, c.lookupField, QString::number(c.lookupGroup),
                     QString::number(c.editWidth), QString::number(c.popup), c.parentField,
                     c.dragField}
      .join(QLatin1Char('\x1f'));
}

// Field 4 of the '|' line is the name and field 3 the width. Putting any of fields 0-23 back as it
// was must return the identical line, so the replacer keeps spacing and separators.
void checkColumnLine(const TColumnDef& c) {
  FUZZ_CHECK(c.line.startsWith(QLatin1Char('|')));
  FUZZ_CHECK(ColumnLineField(c.line, 4).trimmed() == c.field);
  FUZZ_CHECK(ColumnLineField(c.line, 3).trimmed().toInt() == c.width);
  for (int n = 0; n <= 23; ++n)
    FUZZ_CHECK(ReplaceColumnLineField(c.line, n, ColumnLineField(c.line, n)) == c.line);
}

// def is a copy, so renaming it does not reach the caller. The choice byte splits into bits: e.g.
// 45 (32+8+4+1) picks name index 1, turns on admin and events, leaves ctrl off and adds the object
// filter.
void checkQueries(TTableDef def, uint8_t choice) {
  static const QString kNames[] = {
      QStringLiteral("fuzz"), QStringLiteral("Сигналы"), QStringLiteral("Охраняемые объекты"),
      QStringLiteral("Список тревожных объектов в окне тревоги_mysql")};
  def.name = kNames[choice % 4];
  TQueryUser user;
  user.admin = choice & 4;
  user.events = choice & 8;
  user.ctrl = choice & 16;
  if (choice & 32) user.objectFilter = QStringLiteral("obj.id in (1, 2)");
  TQueryTexts q;
  const TResult assembled = AssembleQuery(def, user, &q);
  // A refused assembly must say why.
  if (!assembled) {
    FUZZ_CHECK(!assembled.error().isEmpty());
    return;
  }
  FUZZ_CHECK(q.select.startsWith(QLatin1String("select ")));
  // Every parameter name found in any of the five statements is non-empty and appears in that
  // statement.
  for (const QString* s : {&q.select, &q.refresh, &q.insert, &q.update, &q.remove}) {
    for (const QString& p : SqlParamNames(*s)) FUZZ_CHECK(!p.isEmpty() && s->contains(p));
  }
  QString select = q.select;
  if (ReorderSelect(&select, QStringLiteral("obj.id")))
    FUZZ_CHECK(select.endsWith(QLatin1String("order by obj.id")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The raw bytes become the definition file; a refused file must carry an error text, and a
  // loaded one goes through the column, query, visibility and order checks.
  TFuzzInput in(data, size);
  const QString path = TableDefPath(folder(), kName);
  {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(in.all());
  }
  TTableDef def;
  const TResult loaded = LoadTableDef(folder(), kName, &def);
  if (!loaded) {
    FUZZ_CHECK(!loaded.error().isEmpty());
    return 0;
  }
  for (const TColumnDef& c : def.columns) checkColumnLine(c);
  // This byte also picks the column to change (choice % count) and, by bit 6, whether it is shown.
  const uint8_t choice = in.byte();
  checkQueries(def, choice);
  // Without columns there is nothing to hide or reorder.
  if (def.columns.isEmpty()) return 0;

  // One field hidden or shown: only that flag changes when the file is read again.
  const QString field = def.columns[choice % def.columns.size()].field;
  const bool show = choice & 64;
  FUZZ_CHECK(WriteColumnVisibility(path, {{field, show}}).ok());
  TTableDef shown;
  FUZZ_CHECK(LoadTableDef(folder(), kName, &shown).ok());
  FUZZ_CHECK(shown.columns.size() == def.columns.size() && shown.statements == def.statements);
  for (int i = 0; i < def.columns.size(); ++i) {
    // Matching ignores case, so every column whose name differs from the picked one only by case
    // takes the new flag too.
    const bool named = def.columns[i].field.compare(field, Qt::CaseInsensitive) == 0;
    FUZZ_CHECK(shown.columns[i].visible == (named ? show : def.columns[i].visible));
    FUZZ_CHECK(columnText(shown.columns[i]) == columnText(def.columns[i]));
    FUZZ_CHECK(shown.columns[i].width == def.columns[i].width);
  }

  // The grid's order reversed with new widths: the file keeps that order and those widths.
  QList<QPair<QString, int>> grid;
  for (int i = shown.columns.size() - 1; i >= 0; --i) {
    // Width is byte*40 % 1000, a multiple of 40 up to 960; e.g. byte 30 gives 1200 % 1000 = 200.
    const int width = in.byte() * 40 % 1000;
    grid.append({shown.columns[i].field, width});
  }
  // WriteBackColumns updates moved in place, so its columns are what the reread file must match in
  // line, field and width, while the statements must stay as they were.
  TTableDef moved = shown;
  FUZZ_CHECK(WriteBackColumns(path, &moved, grid).ok());
  TTableDef back;
  FUZZ_CHECK(LoadTableDef(folder(), kName, &back).ok());
  FUZZ_CHECK(back.columns.size() == moved.columns.size() && back.statements == shown.statements);
  for (int i = 0; i < back.columns.size(); ++i) {
    FUZZ_CHECK(back.columns[i].line == moved.columns[i].line);
    FUZZ_CHECK(back.columns[i].field == moved.columns[i].field);
    FUZZ_CHECK(back.columns[i].width == moved.columns[i].width);
  }
  return 0;
}
