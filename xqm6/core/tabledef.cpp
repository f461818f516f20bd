/*
 * Reads, parses and rewrites table definition files. readDefFile decodes a file into lines and
 * records its encoding and line ending, and writeDefFile writes lines back in that same form
 * through a QSaveFile. parseColumnLine turns one bar-separated line into a TColumnDef, and
 * ParseTableDef gathers column and statement lines into a TTableDef. WriteBackColumns and
 * WriteColumnVisibility edit column lines by field number through ColumnLineField and
 * ReplaceColumnLineField, so the rest of each line and every remark survive a rewrite.
 */
#include "xqm6/core/tabledef.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "shared/text/cp1251.h"

namespace {

// Fields per column line; a line must split into at least kFieldCount + 2 pieces.
const int kFieldCount = 20;

// The text of a definition file as lines, with the form it must be written back in.
struct DefFileText {
  QStringList lines;
  // True when the file has to be written back as UTF-8 rather than cp1251.
  bool utf8 = false;
  // The ending written after every line on write, the last one included.
  QString eol = QStringLiteral("\r\n");
};

TResult readDefFile(const QString& path, DefFileText* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return TResult::Fail(path, QStringLiteral("Не найден файл описания таблицы: %1").arg(path));
  const QByteArray bytes = f.readAll();
  QString text = cp1251::decodeUtf8OrCp1251(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // Pure ASCII reads the same either way; a file with Cyrillic in valid UTF-8 stays UTF-8.
  bool ascii = true;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  }
  // Bytes that do not re-encode to themselves as cp1251 were read as UTF-8, so the file stays
  // UTF-8 on write.
  out->utf8 = !ascii && cp1251::encode(text) != bytes;
  // CRLF when any CRLF appears, or when the file has no LF at all, as with a one-line or empty
  // file; LF otherwise.
  out->eol = bytes.contains("\r\n") || !bytes.contains('\n') ? QStringLiteral("\r\n")
                                                            : QStringLiteral("\n");
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  out->lines = text.split(QLatin1Char('\n'));
  // The break after the last line leaves an empty last piece; dropping it keeps a rewrite from
  // adding a blank line.
  if (!out->lines.isEmpty() && out->lines.last().isEmpty()) out->lines.removeLast();
  return {};
}

TResult writeDefFile(const QString& path, const DefFileText& text) {
  QSaveFile f(path);
  auto fail = [&] {
    return TResult::Fail(path, QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString()));
  };
  if (!f.open(QIODevice::WriteOnly)) return fail();
  QString all;
  for (const QString& l : text.lines) all += l + text.eol;
  QByteArray bytes = text.utf8 ? all.toUtf8() : cp1251::encode(all);
  // Changed lines can leave cp1251 bytes that happen to be valid UTF-8 (a stray byte that kept
  // them from it was replaced): such a file is written as UTF-8, so it reads back as it was.
  if (!text.utf8 && cp1251::decodeUtf8OrCp1251(bytes) != all) bytes = all.toUtf8();
  f.write(bytes);
  // commit replaces the target only after every write has succeeded; otherwise the old file stays.
  if (!f.commit()) return fail();
  return {};
}

bool isColumnLine(const QString& line) { return line.startsWith(QLatin1Char('|')); }

bool isStatementLine(const QString& line) {
  // Example: "#t suser" is a statement line for letter t; "#" followed by a digit, or a bare "#t",
  // is not.
  return line.size() > 2 && line[0] == QLatin1Char('#') && line[1].isLetter();
}

bool parseInt(const QString& text, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (ok) *out = v;
  return ok;
}

// The text of a faulty column line (the caller names the definition as its source).
TResult badLine(const QString& text) { return TResult::Fail(QString(), text); }

TResult parseColumnLine(const QString& line, TColumnDef* c) {
  const QStringList parts = line.split(QLatin1Char('|'));
  // 21 bars give 22 pieces: an empty one before the first bar and whatever follows the last.
  if (parts.size() < kFieldCount + 2)
    return badLine(QStringLiteral("Неверная строка колонки (нужно 21 \"|\"): %1").arg(line));
  QStringList f;
  // parts[1] to parts[20] are the twenty fields, f[0] being field 1; any pieces after the 21st bar
  // are ignored.
  for (int i = 1; i <= kFieldCount; ++i) f << parts[i].trimmed();
  const QString a = f[0];
  // Only "l" and "c" are recognised; any other text, the empty one included, aligns right.
  c->align = a == QLatin1String("l")   ? TColumnAlign::Left
             : a == QLatin1String("c") ? TColumnAlign::Center
                                       : TColumnAlign::Right;
  // Editable only when field 2 is exactly "f"; visible and sortable are likewise false only for
  // "f".
  c->readOnly = f[1] != QLatin1String("f");
  if (!parseInt(f[2], &c->width))
    return badLine(QStringLiteral("Ширина колонки не является числом: %1").arg(line));
  c->field = f[3];
  c->title = f[4];
  c->visible = f[6] != QLatin1String("f");
  c->defaultValue = f[7];
  c->color = f[8];
  c->sortable = f[9] != QLatin1String("f");
  c->selectExpr = f[10];
  c->page = f[11];
  c->lookup = f[12];
  c->lookupField = f[13];
  c->lookupGroup = -1;
  if (!f[14].isEmpty() && !parseInt(f[14], &c->lookupGroup))
    return badLine(QStringLiteral("Группа подстановки не является числом: %1").arg(line));
  // An empty field 16 copies visible, so a hidden column also stays off the edit pages unless the
  // field says otherwise.
  c->onPages = f[15].isEmpty() ? c->visible : f[15] != QLatin1String("f");
  c->editWidth = 200;
  if (!f[16].isEmpty() && !parseInt(f[16], &c->editWidth))
    return badLine(QStringLiteral("Ширина поля не является числом: %1").arg(line));
  c->popup = f[17] == QLatin1String("t");
  c->parentField = f[18];
  c->dragField = f[19];
  // The raw line is kept so that WriteBackColumns can rewrite it field by field.
  c->line = line;
  return {};
}

}  // namespace

QString TColumnDef::pageName() const {
  return page.isEmpty() ? QStringLiteral("Общие") : page;
}

bool TColumnDef::plainField() const {
  // Any occurrence of "select", in any case, marks a sub-select; an empty expression counts as
  // plain.
  return !selectExpr.contains(QLatin1String("select"), Qt::CaseInsensitive);
}

int TTableDef::indexOfField(const QString& f) const {
  for (int i = 0; i < columns.size(); ++i) {
    // The first match wins if two columns share a field name.
    if (columns[i].field.compare(f, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TableDefPath(const QString& optionsDir, const QString& name) {
  QString dir = optionsDir;
  // An empty folder gives just "<name>.txt", resolved against the working folder.
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + name + QStringLiteral(".txt");
}

TResult ParseTableDef(const QStringList& lines, TTableDef* out) {
  // Both lists are emptied first; after a faulty column line, the columns parsed before it stay in
  // out.
  out->columns.clear();
  out->statements.clear();
  for (const QString& line : lines) {
    if (isColumnLine(line)) {
      TColumnDef c;
      if (const TResult r = parseColumnLine(line, &c); !r)
        return TResult::Fail(out->name.isEmpty() ? QStringLiteral("ParseTableDef") : out->name, r.error());
      out->columns << c;
    } else if (isStatementLine(line)) {
      // The value starts after "#", the letter and one more character, and is trimmed; a repeated
      // letter replaces the earlier value.
      out->statements.insert(line[1], line.mid(3).trimmed());
    }
  }
  return {};
}

TResult LoadTableDef(const QString& optionsDir, const QString& name, TTableDef* out) {
  DefFileText text;
  if (TResult r = readDefFile(TableDefPath(optionsDir, name), &text); !r) return r;
  out->name = name;
  return ParseTableDef(text.lines, out);
}

QString ColumnLineField(const QString& line, int n) {
  const QStringList parts = line.split(QLatin1Char('|'));
  // parts[0] is the text before the first bar, so n = 1 is the first field; n = 0 or n past the
  // end gives empty text.
  return n >= 1 && n < parts.size() ? parts[n] : QString();
}

QString ReplaceColumnLineField(const QString& line, int n, const QString& text) {
  QStringList parts = line.split(QLatin1Char('|'));
  // Out of range leaves the line unchanged.
  if (n < 1 || n >= parts.size()) return line;
  parts[n] = text;
  return parts.join(QLatin1Char('|'));
}

TResult WriteBackColumns(const QString& path, TTableDef* def,
                         const QList<QPair<QString, int>>& gridColumns) {
  // A definition with no file on disk reports success and nothing is written.
  if (!QFileInfo::exists(path)) return {};
  DefFileText text;
  if (TResult r = readDefFile(path, &text); !r) return r;

  // 1. The descriptions follow the grid: the grid's i-th column moves to position i.
  QList<TColumnDef>& cols = def->columns;
  int placed = 0;
  for (const auto& gc : gridColumns) {
    int found = -1;
    // The search starts at placed, so a column already moved into place is not matched twice. Grid
    // columns the definition lacks are skipped, and definition columns the grid lacks end up after
    // all placed ones, in their old order.
    for (int i = placed; i < cols.size(); ++i) {
      if (cols[i].field.compare(gc.first, Qt::CaseInsensitive) == 0) { found = i; break; }
    }
    if (found < 0) continue;
    cols.move(found, placed);
    // 3. A changed width rewrites field 3, right-aligned within its old length where it fits.
    TColumnDef& c = cols[placed];
    // Only visible columns take the grid's width; hidden ones keep theirs.
    if (c.visible && c.width != gc.second) {
      const QString old = ColumnLineField(c.line, 3);
      QString now = QString::number(gc.second) + QLatin1Char(' ');
      // Example: an old field " 80   " has six characters, and a new width of 120 gives "120 ",
      // padded to "  120 ". A longer text is written as it is, and the line grows.
      if (now.size() < old.size()) now = now.rightJustified(old.size(), QLatin1Char(' '));
      c.line = ReplaceColumnLineField(c.line, 3, now);
      c.width = gc.second;
    }
    ++placed;
  }

  // 2. Column lines first, in the new order, then every other line as it stood.
  QStringList lines;
  // Every column line comes from def's columns, so the rewritten file holds exactly the lines
  // those columns carry.
  for (const TColumnDef& c : cols) lines << c.line;
  for (const QString& l : text.lines) {
    // Remarks and statement lines keep their relative order but now come after all column lines.
    if (!isColumnLine(l)) lines << l;
  }
  text.lines = lines;
  return writeDefFile(path, text);
}

TResult WriteColumnVisibility(const QString& path, const QHash<QString, bool>& visibleByField) {
  DefFileText text;
  // Unlike WriteBackColumns, a missing file is a failure here.
  if (TResult r = readDefFile(path, &text); !r) return r;
  for (QString& l : text.lines) {
    if (!isColumnLine(l)) continue;
    // Field 4 is the column's field name, compared case-insensitively with each map key.
    const QString field = ColumnLineField(l, 4).trimmed();
    for (auto it = visibleByField.begin(); it != visibleByField.end(); ++it) {
      if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
        // Column lines whose field is not in the map stay as they were.
        l = ReplaceColumnLineField(l, 7, it.value() ? QStringLiteral(" t ") : QStringLiteral(" f "));
        break;
      }
    }
  }
  return writeDefFile(path, text);
}
