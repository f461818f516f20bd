#pragma once
#include <QList>
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// Database server accounts ("Оперативные дежурные"). Names, hosts and passwords reach the server
// only as quoted literals made by the database layer; passwords are never logged.

struct TServerAccount {
  QString user;
  QString host;
};

// Every account, sorted by name (then host).
TResult ListServerAccounts(TDBConnection& conn, QList<TServerAccount>* out);
// The account at "localhost" and at "%", each with all rights.
TResult CreateServerAccount(TDBConnection& conn, const QString& user, const QString& password);
// A new password for one account (ALTER USER; SET PASSWORD on servers without it).
TResult ChangeServerAccountPassword(TDBConnection& conn, const TServerAccount& account, const QString& password);
// "root" (any case) is refused with the operator's message.
TResult DropServerAccount(TDBConnection& conn, const TServerAccount& account);
bool IsProtectedServerAccount(const QString& user);

extern const char* const kRootNotDroppable;
