/*
 * Runs the object list's search. The kind index picks one statement from a table whose order
 * matches ObjectSearchKinds. A scope clause is substituted into %1, and the lower-cased text is
 * bound as a LIKE pattern. Hits are returned as pairs of object id and display text.
 */
#include "xqm6/objects/objectsearch.h"

#include "shared/db/dbconnection.h"

QStringList ObjectSearchKinds() {
  return {QStringLiteral("AC"), QStringLiteral("Название объекта"), QStringLiteral("Ответственное лицо"),
          QStringLiteral("Монтажная организация"), QStringLiteral("Мобильная группа"), QStringLiteral("Адрес"),
          QStringLiteral("Номер телефона")};
}

TResult SearchObjects(TDBConnection& conn, int kind, const QString& text, int limitedToUser, QList<TSearchHit>* out) {
  out->clear();
  // An empty search text clears the list and succeeds without querying.
  if (text.isEmpty()) return {};
  static const char* const kStatements[] = {
      "select obj.id, obj.obj from obj where %1 obj.id like :t",
      "select obj.id, obj.obj from obj where %1 lower(obj.obj) like :t",
      "select ppl.id_obj, ppl.ppl from ppl join obj on obj.id = ppl.id_obj where %1 lower(ppl.ppl) like :t",
      "select obj.id, mgr.mgr from mgr_on_obj join obj on obj.id = mgr_on_obj.id_obj join mgr on mgr.id = mgr_on_obj.id_mgr "
      "where %1 lower(mgr.mgr) like :t",
      "select obj.id, pgr.pgr from pgr_on_obj join obj on obj.id = pgr_on_obj.id_obj join pgr on pgr.id = pgr_on_obj.id_pgr "
      "where %1 lower(pgr.pgr) like :t",
      "select obj.id, concat_ws(' ', obj.s2, obj.s3, obj.s4, obj.s5, obj.s6) from obj where %1 "
      "lower(concat_ws(' ', obj.s2, obj.s3, obj.s4, obj.s13, obj.s5, obj.s6)) like :t",
      "select obj.id, obj.obj from obj where %1 concat_ws(' ', obj.s10, obj.s11, obj.s12, obj.s16, obj.s17, obj.s18, "
      "obj.s19, obj.s20) like :t",
  };
  // A kind outside the table gives an empty list and success, not an error.
  if (kind < 0 || kind >= static_cast<int>(std::size(kStatements))) return {};
  // Objects -1 and 9999 are always left out. The clause ends in "and " so it prefixes each
  // statement's own condition.
  QString scope = QStringLiteral("(obj.id <> -1) and (obj.id <> 9999) and ");
  if (limitedToUser > 0)
    scope += QStringLiteral("(obj.id in (select id_obj from web_users_on_objs where id_user = :u)) and ");
  // The text is matched literally: LIKE's own wildcards in it are escaped.
  QString t = text.toLower();
  // The backslash is escaped first, so the escapes added for % and _ are not doubled. Example:
  // 50%_a becomes 50\%\_a, bound as %50\%\_a%.
  t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
  TSqlParams p{{QStringLiteral("t"), QLatin1Char('%') + t + QLatin1Char('%')}};
  // :u is bound only when the scope clause that uses it was added.
  if (limitedToUser > 0) p.insert(QStringLiteral("u"), limitedToUser);
  TIterator it;
  if (!conn.open(QString::fromUtf8(kStatements[kind]).arg(scope), p, &it))
    return TResult::Fail(QStringLiteral("SearchObjects"), conn.lastError());
  if (it.next()) {
    // Column 0 is the object id and column 1 is the text shown for the hit; it differs by kind
    // (name, person, group or address).
    do out->append({it.getInt(0), it.getString(1)});
    while (it.next());
  }
  return {};
}
