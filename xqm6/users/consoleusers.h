#pragma once
#include <QList>
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// Console users (web_users) and their object lists (web_users_on_objs).

// The first free name "user" + n (n from 1), ignoring case: user1, user2, user4 give user3.
TResult ProposeUserName(TDBConnection& conn, QString* name);
// A new user row with the proposed name, admin 0 and last_query now; *id gets its id.
TResult InsertConsoleUser(TDBConnection& conn, int* id, QString* name = nullptr);
// What the users grid shows for a stored password: the stored text when it is empty or "qorvt"
// (any case), "********" otherwise.
QString PasswordDisplay(const QString& stored);
// Stores the salted hash of a typed password; an empty text leaves the stored value unchanged.
TResult SetConsoleUserPassword(TDBConnection& conn, int userId, const QString& password);
// Links objects to a user; an object already linked keeps its one row.
TResult LinkUserObjects(TDBConnection& conn, int userId, const QList<int>& objectIds);
// Removes one link row.
TResult UnlinkUserObject(TDBConnection& conn, qint64 linkId);
