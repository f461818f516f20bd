/*
 * Builds a grid's runnable statements from a table definition. AssembleQuery takes the
 * definition's select body, inserts user filters for a fixed set of named tables and splits the
 * body on "#" into union parts. It pairs each part with the columns' select expressions, also
 * split on "#", and buildStatement joins them line by line with "union" and the ordering line. The
 * refresh statement is built the same way without ordering; insert, update and delete are copied
 * as they are. ReorderSelect later rewrites the ordering line for a column sort.
 */
#include "xqm6/core/queryassembly.h"

namespace {

const int kMaxUnionParts = 20;

// Position right after the first (or last) occurrence of a keyword, in the lower-cased text.
qsizetype afterFirst(const QString& text, const QString& word) {
  // Matching is on a lower-cased copy, so keywords match in any case, and the word is found
  // anywhere in the text, also inside a longer identifier.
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

// Lists {["a","b"],["c","d"]} with bodies {"from t1", "from t2"} give the lines "select a,b",
// "from t1", "union", "select c,d", "from t2", then the order line when withOrder is set.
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

// Columns with an empty select expression add nothing. A column whose expression has a different
// number of "#" parts than the statement, such as "a#b" against three union parts, fails the whole
// assembly and names the column.
TResult selectLists(const TTableDef& def, int parts, QList<QStringList>* lists) {
  lists->clear();
  for (int k = 0; k < parts; ++k) lists->append(QStringList());
  for (const TColumnDef& c : def.columns) {
    if (c.selectExpr.isEmpty()) continue;
    const QStringList exprParts = c.selectExpr.split(QLatin1Char('#'));
    if (exprParts.size() != parts) {
      return TResult::Fail(def.name, QStringLiteral("Выражение колонки %1 имеет %2 частей, а запрос %3")
                                         .arg(c.field).arg(exprParts.size()).arg(parts));
    }
    for (int k = 0; k < parts; ++k) (*lists)[k] << exprParts[k].trimmed();
  }
  return {};
}

}  // namespace

TResult AssembleQuery(const TTableDef& def, const TQueryUser& user, TQueryTexts* out) {
  static const QStringList kFiltered = {
      QStringLiteral("Журнал тестирования объектов"), QStringLiteral("Охраняемые объекты"),
      QStringLiteral("Охраняемые объекты - мобильные"), QStringLiteral("Сигналы"),
      QStringLiteral("Список тревожных объектов в окне тревоги_mysql")};
  static const QStringList kGroupFiltered = {
      QStringLiteral("Сигналы"), QStringLiteral("Список тревожных объектов в окне тревоги_mysql")};

  QString body = def.statement('s');
  // Without a where clause a filter that limits what the user may see cannot be applied;
  // showing nothing is safer than showing everything.
  const TResult noWhere = TResult::Fail(
      def.name, QStringLiteral("В запросе %1 нет \"where\" для фильтра пользователя").arg(def.name));
  if (nameIn(def.name, kFiltered)) {
    // Controllers who are not admins get the object condition appended to the end of the body
    // instead of inserted after "where".
    if (def.name.contains(QStringLiteral("Охраняемые ")) && user.ctrl && !user.admin) {
      body += QStringLiteral(" and (obj.id in (select id_obj from web_users_on_objs where id_user=%1))")
                  .arg(user.id);
    } else if (!user.objectFilter.isEmpty()) {
      // A space goes after the first "from", and the filter plus " and " goes right after the last
      // "where", so "where x=1" becomes "where <filter> and x=1".
      const qsizetype from = afterFirst(body, QStringLiteral("from"));
      if (from >= 0) body.insert(from, QLatin1Char(' '));
      const qsizetype where = afterLast(body, QStringLiteral("where"));
      if (where < 0) return noWhere;
      body.insert(where, QLatin1Char(' ') + user.objectFilter + QStringLiteral(" and "));
    }
  }
  // Non-admins without events see only message groups 1 and 3, inserted after the last "where" in
  // the same way.
  if (nameIn(def.name, kGroupFiltered) && !user.admin && !user.events) {
    const qsizetype where = afterLast(body, QStringLiteral("where"));
    if (where < 0) return noWhere;
    body.insert(where, QStringLiteral(" ( (mes.id_mesgrp = 1) or (mes.id_mesgrp = 3) ) ") +
                           QStringLiteral(" and "));
  }

  // The filters were inserted before this split, so text placed after the last "where" lands in
  // the last union part.
  const QStringList bodies = body.split(QLatin1Char('#'));
  if (bodies.size() > kMaxUnionParts)
    return TResult::Fail(def.name, QStringLiteral("Слишком много частей union в %1").arg(def.name));
  QList<QStringList> lists;
  if (TResult r = selectLists(def, bodies.size(), &lists); !r) return r;
  // buildStatement always returns true, so its result is not checked.
  buildStatement(lists, bodies, def.order(), true, &out->select);

  out->refresh.clear();
  const QString r = def.statement('r');
  if (!r.isEmpty()) {
    const QStringList rBodies = r.split(QLatin1Char('#'));
    QList<QStringList> rLists;
    // The same column expressions are checked against the refresh statement's parts, so when any
    // column has an expression the refresh needs as many union parts as the select.
    if (TResult r = selectLists(def, rBodies.size(), &rLists); !r) return r;
    buildStatement(rLists, rBodies, QString(), false, &out->refresh);
  }
  out->insert = def.statement('i');
  out->update = def.statement('u');
  out->remove = def.statement('d');
  return {};
}

bool ReorderSelect(QString* select, const QString& field) {
  QStringList lines = select->split(QLatin1Char('\n'));
  // Only the trimmed last line is tested, case-insensitively. For example, "...\norder by name"
  // with field "id" becomes "...\norder by id"; a select without an ordering line is left
  // unchanged and false is returned.
  if (lines.isEmpty() || !lines.last().trimmed().startsWith(QLatin1String("order by"), Qt::CaseInsensitive))
    return false;
  lines.last() = QStringLiteral("order by ") + field;
  *select = lines.join(QLatin1Char('\n'));
  return true;
}

