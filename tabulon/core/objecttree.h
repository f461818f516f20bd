#pragma once
#include <QList>
#include <QString>

#include "shared/db/dbconnection.h"

// The object tree of the report tool: root groups (owner = id), their subgroups, then their
// objects ("number: name"). Group nodes carry the group id, object nodes the object number.
struct TObjectNode {
  bool group = true;
  int id = 0;
  QString text;
  QList<TObjectNode> children;
};
// False with conn.lastError() when a statement fails. Each group is shown once.
bool BuildObjectTree(TDBConnection& conn, QList<TObjectNode>* roots);
// The name part of an object node's text (after ":", trimmed).
QString ObjectNameOfNode(const QString& text);
