/*
 * Builds one select per search kind, each returning an object id and a text, and runs it to
 * collect (id, text) pairs. The text is lowered once, and most kinds bind it as a contains pattern
 * named :t. Address and birth date build their own conditions in their own files. filtered() adds
 * the user's object filter, but only for kinds that select from obj alone; the person, installer
 * and mobile group statements go without it.
 */
#include "xqm6/search/searchquery.h"

#include "shared/db/dbconnection.h"
#include "shared/db/iterator.h"
#include "xqm6/core/xqmuser.h"
#include "xqm6/search/addresssearch.h"
#include "xqm6/search/birthdatesearch.h"

namespace {

// Excludes objects -1 and 9999 from the kinds that read obj.
const QString kServiceRows = QStringLiteral("(obj.id <> -1) and (obj.id <> 9999)");
const QString kT = QStringLiteral("t");

// The filtered kinds: the user's own objects unless he may see them all.
TSearchQuery filtered(const QString& condition, TSqlParams params, const TXqmUser& user) {
  const QString filter = user.objectFilter();
  // An empty filter means the user sees every object, and the condition alone forms the where
  // clause.
  if (filter.isEmpty()) return {QStringLiteral("select obj.id, obj.obj from obj where ") + condition, std::move(params)};
  return {QStringLiteral("select obj.id, obj.obj from   obj where ") + filter + QStringLiteral(" and ") + condition,
          std::move(params)};
}

}  // namespace

// Captions follow the enum's index order, which is also the order in which the panel creates its
// radio buttons.
QString SearchKindCaption(TSearchKind kind) {
  switch (kind) {
    case TSearchKind::Account: return QStringLiteral("AC");
    case TSearchKind::Name: return QStringLiteral("Название объекта");
    case TSearchKind::Person: return QStringLiteral("Ответственное лицо");
    case TSearchKind::Installer: return QStringLiteral("Монтажная организация");
    case TSearchKind::MobileGroup: return QStringLiteral("Мобильная группа");
    case TSearchKind::Address: return QStringLiteral("Адрес");
    case TSearchKind::Phone: return QStringLiteral("Номер телефона");
    case TSearchKind::District: return QStringLiteral("Район");
    case TSearchKind::BirthDate: return QStringLiteral("Дата рождения");
  }
  return {};
}

// Each wildcard and the escape character gets a backslash in front, so "5%_a\" becomes "5\%\_a\\".
QString EscapeLike(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString ContainsPattern(const QString& text) { return QLatin1Char('%') + EscapeLike(text) + QLatin1Char('%'); }

TSearchQuery BuildSearchQuery(TSearchKind kind, const QString& text, const TXqmUser& user) {
  const QString t = text.toLower();
  // The text is lowered but not trimmed, so only a truly empty text gives the empty query that
  // RunSearch skips.
  if (t.isEmpty()) return {};
  const TSqlParams like{{kT, ContainsPattern(t)}};
  switch (kind) {
    case TSearchKind::Account:
      return filtered(kServiceRows + QStringLiteral(" and obj.id like :t"), like, user);
    case TSearchKind::Name:
      return filtered(kServiceRows + QStringLiteral(" and Lower(obj.obj) like :t"), like, user);
    case TSearchKind::Person:
      // This statement selects from ppl alone, with no service-row condition and no user filter.
      // It returns the person's object id together with the person's name.
      return {QStringLiteral("select ppl.id_obj, ppl.ppl from ppl where lower(ppl.ppl) like :t"), like};
    case TSearchKind::Installer:
      return {QStringLiteral("SELECT obj.id, mgr.mgr FROM mgr_on_obj, obj, mgr where ") + kServiceRows +
                  QStringLiteral(" and (obj.id = mgr_on_obj.id_obj) and (mgr_on_obj.id_mgr = mgr.id) and "
                                 "lower(mgr.mgr) like :t"),
              like};
    case TSearchKind::MobileGroup:
      return {QStringLiteral("SELECT obj.id, pgr.pgr FROM pgr_on_obj, obj, pgr where ") + kServiceRows +
                  QStringLiteral(" and (obj.id = pgr_on_obj.id_obj) and (pgr_on_obj.id_pgr = pgr.id) and "
                                 "lower(pgr.pgr) like :t"),
              like};
    case TSearchKind::Address:
      return AddressSearchQuery(t, user);
    case TSearchKind::Phone:
      // The phone columns are matched as stored, without LOWER, unlike the name kinds.
      return filtered(kServiceRows + QStringLiteral(" and concat_ws(' ', S10, S11, S12, S16, s17, S18, S19, S20) like :t"),
                      like, user);
    case TSearchKind::District:
      return filtered(kServiceRows + QStringLiteral(" and (S15 like :t)"), like, user);
    case TSearchKind::BirthDate: {
      TSqlParams params;
      const QString condition = BirthDateCondition(t, &params);
      // A date text in none of the accepted forms gives an empty query rather than a statement
      // with no date condition.
      if (condition.isEmpty()) return {};
      return filtered(kServiceRows + QStringLiteral(" and ") + condition, params, user);
    }
  }
  return {};
}

TResult RunSearch(TDBConnection& conn, const TSearchQuery& query, TSearchResults* out) {
  // The output is cleared first, so an empty query or a failed open leaves no stale rows behind.
  out->clear();
  if (query.sql.trimmed().isEmpty()) return {};
  TIterator it;
  if (!conn.open(query.sql, query.params, &it)) return TResult::Fail(QStringLiteral("Поиск"), conn.lastError());
  while (it.next()) out->push_back({it.getInt(0), it.getString(1)});
  return {};
}
