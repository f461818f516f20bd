#include "xqm6/core/tabledef.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "shared/text/cp1251.h"

namespace {

const int kFieldCount = 20;
const int kMaxUnionParts = 20;

// The text of a definition file as lines, with the form it must be written back in.
struct DefFileText {
  QStringList lines;
  bool utf8 = false;
  QString eol = QStringLiteral("\r\n");
};

bool readDefFile(const QString& path, DefFileText* out, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не найден файл описания таблицы: %1").arg(path);
    return false;
  }
  const QByteArray bytes = f.readAll();
  QString text = cp1251::decodeUtf8OrCp1251(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // Pure ASCII reads the same either way; a file with Cyrillic in valid UTF-8 stays UTF-8.
  bool ascii = true;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  }
  out->utf8 = !ascii && cp1251::encode(text) != bytes;
  out->eol = bytes.contains("\r\n") || !bytes.contains('\n') ? QStringLiteral("\r\n")
                                                            : QStringLiteral("\n");
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  out->lines = text.split(QLatin1Char('\n'));
  if (!out->lines.isEmpty() && out->lines.last().isEmpty()) out->lines.removeLast();
  return true;
}

bool writeDefFile(const QString& path, const DefFileText& text, QString* error) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
    return false;
  }
  QString all;
  for (const QString& l : text.lines) all += l + text.eol;
  f.write(text.utf8 ? all.toUtf8() : cp1251::encode(all));
  if (!f.commit()) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

bool isColumnLine(const QString& line) { return line.startsWith(QLatin1Char('|')); }

bool isStatementLine(const QString& line) {
  return line.size() > 2 && line[0] == QLatin1Char('#') && line[1].isLetter();
}

bool parseInt(const QString& text, int* out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (ok) *out = v;
  return ok;
}

bool parseColumnLine(const QString& line, TColumnDef* c, QString* error) {
  const QStringList parts = line.split(QLatin1Char('|'));
  // 21 bars give 22 pieces: an empty one before the first bar and whatever follows the last.
  if (parts.size() < kFieldCount + 2) {
    if (error) *error = QStringLiteral("Неверная строка колонки (нужно 21 \"|\"): %1").arg(line);
    return false;
  }
  QStringList f;
  for (int i = 1; i <= kFieldCount; ++i) f << parts[i].trimmed();
  const QString a = f[0];
  c->align = a == QLatin1String("l")   ? TColumnAlign::Left
             : a == QLatin1String("c") ? TColumnAlign::Center
                                       : TColumnAlign::Right;
  c->readOnly = f[1] != QLatin1String("f");
  if (!parseInt(f[2], &c->width)) {
    if (error) *error = QStringLiteral("Ширина колонки не является числом: %1").arg(line);
    return false;
  }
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
  if (!f[14].isEmpty() && !parseInt(f[14], &c->lookupGroup)) {
    if (error) *error = QStringLiteral("Группа подстановки не является числом: %1").arg(line);
    return false;
  }
  c->onPages = f[15].isEmpty() ? c->visible : f[15] != QLatin1String("f");
  c->editWidth = 200;
  if (!f[16].isEmpty() && !parseInt(f[16], &c->editWidth)) {
    if (error) *error = QStringLiteral("Ширина поля не является числом: %1").arg(line);
    return false;
  }
  c->popup = f[17] == QLatin1String("t");
  c->parentField = f[18];
  c->dragField = f[19];
  c->line = line;
  return true;
}

// Position right after the first (or last) occurrence of a keyword, in the lower-cased text.
qsizetype afterFirst(const QString& text, const QString& word) {
  const qsizetype i = text.toLower().indexOf(word);
  return i < 0 ? -1 : i + word.size();
}
qsizetype afterLast(const QString& text, const QString& word) {
  const qsizetype i = text.toLower().lastIndexOf(word);
  return i < 0 ? -1 : i + word.size();
}

bool nameIn(const QString& name, const QStringList& names) {
  for (const QString& n : names) {
    if (name.compare(n, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool buildStatement(const QList<QStringList>& lists, const QStringList& bodies, const QString& order,
                    bool withOrder, QString* out) {
  QStringList lines;
  for (int k = 0; k < bodies.size(); ++k) {
    if (k > 0) lines << QStringLiteral("union");
    QString list = QStringLiteral("select ") + lists[k].join(QLatin1Char(','));
    lines << list << bodies[k].trimmed();
  }
  if (withOrder) lines << order;
  *out = lines.join(QLatin1Char('\n'));
  return true;
}

bool selectLists(const TTableDef& def, int parts, QList<QStringList>* lists, QString* error) {
  lists->clear();
  for (int k = 0; k < parts; ++k) lists->append(QStringList());
  for (const TColumnDef& c : def.columns) {
    if (c.selectExpr.isEmpty()) continue;
    const QStringList exprParts = c.selectExpr.split(QLatin1Char('#'));
    if (exprParts.size() != parts) {
      if (error) {
        *error = QStringLiteral("Выражение колонки %1 имеет %2 частей, а запрос %3")
                     .arg(c.field).arg(exprParts.size()).arg(parts);
      }
      return false;
    }
    for (int k = 0; k < parts; ++k) (*lists)[k] << exprParts[k].trimmed();
  }
  return true;
}

}  // namespace

QString TColumnDef::pageName() const {
  return page.isEmpty() ? QStringLiteral("Общие") : page;
}

bool TColumnDef::plainField() const {
  return !selectExpr.contains(QLatin1String("select"), Qt::CaseInsensitive);
}

int TTableDef::indexOfField(const QString& f) const {
  for (int i = 0; i < columns.size(); ++i) {
    if (columns[i].field.compare(f, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TableDefPath(const QString& optionsDir, const QString& name) {
  QString dir = optionsDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir + name + QStringLiteral(".txt");
}

bool ParseTableDef(const QStringList& lines, TTableDef* out, QString* error) {
  out->columns.clear();
  out->statements.clear();
  for (const QString& line : lines) {
    if (isColumnLine(line)) {
      TColumnDef c;
      if (!parseColumnLine(line, &c, error)) return false;
      out->columns << c;
    } else if (isStatementLine(line)) {
      out->statements.insert(line[1], line.mid(3).trimmed());
    }
  }
  return true;
}

bool LoadTableDef(const QString& optionsDir, const QString& name, TTableDef* out, QString* error) {
  DefFileText text;
  if (!readDefFile(TableDefPath(optionsDir, name), &text, error)) return false;
  out->name = name;
  return ParseTableDef(text.lines, out, error);
}

bool AssembleQuery(const TTableDef& def, const TQueryUser& user, TQueryTexts* out,
                   QString* error) {
  static const QStringList kFiltered = {
      QStringLiteral("Журнал тестирования объектов"), QStringLiteral("Охраняемые объекты"),
      QStringLiteral("Охраняемые объекты - мобильные"), QStringLiteral("Сигналы"),
      QStringLiteral("Список тревожных объектов в окне тревоги_mysql")};
  static const QStringList kGroupFiltered = {
      QStringLiteral("Сигналы"), QStringLiteral("Список тревожных объектов в окне тревоги_mysql")};

  QString body = def.statement('s');
  auto needWhere = [&](qsizetype pos) {
    // Without a where clause a filter that limits what the user may see cannot be applied;
    // showing nothing is safer than showing everything.
    if (pos >= 0) return true;
    if (error) *error = QStringLiteral("В запросе %1 нет \"where\" для фильтра пользователя").arg(def.name);
    return false;
  };
  if (nameIn(def.name, kFiltered)) {
    if (def.name.contains(QStringLiteral("Охраняемые ")) && user.ctrl && !user.admin) {
      body += QStringLiteral(" and (obj.id in (select id_obj from web_users_on_objs where id_user=%1))")
                  .arg(user.id);
    } else if (!user.objectFilter.isEmpty()) {
      const qsizetype from = afterFirst(body, QStringLiteral("from"));
      if (from >= 0) body.insert(from, QLatin1Char(' '));
      const qsizetype where = afterLast(body, QStringLiteral("where"));
      if (!needWhere(where)) return false;
      body.insert(where, QLatin1Char(' ') + user.objectFilter + QStringLiteral(" and "));
    }
  }
  if (nameIn(def.name, kGroupFiltered) && !user.admin && !user.events) {
    const qsizetype where = afterLast(body, QStringLiteral("where"));
    if (!needWhere(where)) return false;
    body.insert(where, QStringLiteral(" ( (mes.id_mesgrp = 1) or (mes.id_mesgrp = 3) ) ") +
                           QStringLiteral(" and "));
  }

  const QStringList bodies = body.split(QLatin1Char('#'));
  if (bodies.size() > kMaxUnionParts) {
    if (error) *error = QStringLiteral("Слишком много частей union в %1").arg(def.name);
    return false;
  }
  QList<QStringList> lists;
  if (!selectLists(def, bodies.size(), &lists, error)) return false;
  buildStatement(lists, bodies, def.order(), true, &out->select);

  out->refresh.clear();
  const QString r = def.statement('r');
  if (!r.isEmpty()) {
    const QStringList rBodies = r.split(QLatin1Char('#'));
    QList<QStringList> rLists;
    if (!selectLists(def, rBodies.size(), &rLists, error)) return false;
    buildStatement(rLists, rBodies, QString(), false, &out->refresh);
  }
  out->insert = def.statement('i');
  out->update = def.statement('u');
  out->remove = def.statement('d');
  return true;
}

bool ReorderSelect(QString* select, const QString& field) {
  QStringList lines = select->split(QLatin1Char('\n'));
  if (lines.isEmpty() || !lines.last().trimmed().startsWith(QLatin1String("order by"), Qt::CaseInsensitive))
    return false;
  lines.last() = QStringLiteral("order by ") + field;
  *select = lines.join(QLatin1Char('\n'));
  return true;
}

QString ColumnLineField(const QString& line, int n) {
  const QStringList parts = line.split(QLatin1Char('|'));
  return n >= 1 && n < parts.size() ? parts[n] : QString();
}

QString ReplaceColumnLineField(const QString& line, int n, const QString& text) {
  QStringList parts = line.split(QLatin1Char('|'));
  if (n < 1 || n >= parts.size()) return line;
  parts[n] = text;
  return parts.join(QLatin1Char('|'));
}

bool WriteBackColumns(const QString& path, TTableDef* def,
                      const QList<QPair<QString, int>>& gridColumns, QString* error) {
  if (!QFileInfo::exists(path)) return true;
  DefFileText text;
  if (!readDefFile(path, &text, error)) return false;

  // 1. The descriptions follow the grid: the grid's i-th column moves to position i.
  QList<TColumnDef>& cols = def->columns;
  int placed = 0;
  for (const auto& gc : gridColumns) {
    int found = -1;
    for (int i = placed; i < cols.size(); ++i) {
      if (cols[i].field.compare(gc.first, Qt::CaseInsensitive) == 0) { found = i; break; }
    }
    if (found < 0) continue;
    cols.move(found, placed);
    // 3. A changed width rewrites field 3, right-aligned within its old length where it fits.
    TColumnDef& c = cols[placed];
    if (c.visible && c.width != gc.second) {
      const QString old = ColumnLineField(c.line, 3);
      QString now = QString::number(gc.second) + QLatin1Char(' ');
      if (now.size() < old.size()) now = now.rightJustified(old.size(), QLatin1Char(' '));
      c.line = ReplaceColumnLineField(c.line, 3, now);
      c.width = gc.second;
    }
    ++placed;
  }

  // 2. Column lines first, in the new order, then every other line as it stood.
  QStringList lines;
  for (const TColumnDef& c : cols) lines << c.line;
  for (const QString& l : text.lines) {
    if (!isColumnLine(l)) lines << l;
  }
  text.lines = lines;
  return writeDefFile(path, text, error);
}

bool WriteColumnVisibility(const QString& path, const QHash<QString, bool>& visibleByField,
                           QString* error) {
  DefFileText text;
  if (!readDefFile(path, &text, error)) return false;
  for (QString& l : text.lines) {
    if (!isColumnLine(l)) continue;
    const QString field = ColumnLineField(l, 4).trimmed();
    for (auto it = visibleByField.begin(); it != visibleByField.end(); ++it) {
      if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
        l = ReplaceColumnLineField(l, 7, it.value() ? QStringLiteral(" t ") : QStringLiteral(" f "));
        break;
      }
    }
  }
  return writeDefFile(path, text, error);
}
