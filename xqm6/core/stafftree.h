#pragma once
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// Tree tables (suser and others with id, owner, xcount, picture, text): the root row has
// owner = id; a child's owner is its parent's id; xcount counts the children.

// Why a node may not be deleted (empty text when it may): rows 0 and 1 are kept, and a group
// with members is refused with their count. isError tells the second kind (an error box).
TResult StaffDeleteRefusal(TDBConnection& conn, qint64 id, QString* refusal, bool* isError);
// Deletes a node without children: the parent's xcount becomes its children's count minus one
// (never below 0), the node's object-group links and the node go; one transaction.
TResult StaffDelete(TDBConnection& conn, qint64 id, qint64 owner);
// *inside: target is moved itself or lies below it (its owner chain reaches moved); also set
// when the chain cannot be read, so that the move is refused.
TResult StaffIsInSubtree(TDBConnection& conn, const QString& table, qint64 target, qint64 moved, bool* inside);
// Moves a node under a new parent, fixing both parents' xcount; one transaction.
TResult StaffMove(TDBConnection& conn, qint64 id, qint64 oldOwner, qint64 newOwner);
// Recomputes every xcount of the table; failures are skipped. Returns the rows changed.
int StaffRecount(TDBConnection& conn, const QString& table);
