#pragma once
#include <QList>
#include <QPair>
#include <QString>

#include "shared/db/sqlparams.h"
#include "shared/result/result.h"

class TDBConnection;
struct TXqmUser;

// What an operator can search objects by (the items of "Параметры поиска", by index).
enum class TSearchKind {
  Account = 0,      // "AC"
  Name = 1,         // "Название объекта"
  Person = 2,       // "Ответственное лицо"
  Installer = 3,    // "Монтажная организация"
  MobileGroup = 4,  // "Мобильная группа"
  Address = 5,      // "Адрес"
  Phone = 6,        // "Номер телефона"
  District = 7,     // "Район" (social mode)
  BirthDate = 8,    // "Дата рождения" (social mode)
};
QString SearchKindCaption(TSearchKind kind);

// A search statement with its values bound. Empty sql: nothing to search.
struct TSearchQuery {
  QString sql;
  TSqlParams params;
};

// The operator's text as a LIKE pattern that matches it anywhere: '%' and '_' typed by the
// operator match only themselves.
QString ContainsPattern(const QString& text);
// The text with LIKE's wildcards and escape character escaped (escape character '\').
QString EscapeLike(const QString& text);

// The statement for a search; the text is lower-cased here. Users who may not see every object
// get only their linked objects, except for the person, installer and mobile group kinds.
TSearchQuery BuildSearchQuery(TSearchKind kind, const QString& text, const TXqmUser& user);

// One result per row: the object id and its text, in the database's order.
using TSearchResults = QList<QPair<int, QString>>;
TResult RunSearch(TDBConnection& conn, const TSearchQuery& query, TSearchResults* out);
