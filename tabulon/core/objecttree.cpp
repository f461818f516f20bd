/*
 * Reads the group and object tables into a nested tree. BuildObjectTree takes the root groups (id
 * equal to owner), and fill recurses into each group's subgroups before appending that group's
 * objects. One set of group ids is shared by the whole walk, and a failing statement stops it with
 * false.
 */
#include "tabulon/core/objecttree.h"

#include <QSet>

namespace {

bool fill(TDBConnection& conn, TObjectNode* group, QSet<int>* seen) {
  TIterator sub;
  if (!conn.open(QStringLiteral("select * from objgr where (owner=:id) and (owner <> id) order by id"),
                 {{QStringLiteral("id"), group->id}}, &sub))
    return false;
  while (sub.next()) {
    TObjectNode child;
    child.id = sub.getInt(QStringLiteral("id"));
    child.text = sub.getString(QStringLiteral("text"));
    // The id is inserted before recursing, so a group met again anywhere below is skipped rather
    // than walked a second time.
    if (seen->contains(child.id)) continue;
    seen->insert(child.id);
    if (!fill(conn, &child, seen)) return false;
    group->children << child;
  }
  TIterator objs;
  if (!conn.open(QStringLiteral("select ID, Obj from obj where (ID_OBJGR=:id) and (id <> -1) and (id <> 9999) order by id"),
                 {{QStringLiteral("id"), group->id}}, &objs))
    return false;
  while (objs.next()) {
    TObjectNode o;
    o.group = false;
    o.id = objs.getInt(QStringLiteral("ID"));
    o.text = QString::number(o.id) + QStringLiteral(": ") + objs.getString(QStringLiteral("Obj"));
    group->children << o;
  }
  return true;
}

}  // namespace

bool BuildObjectTree(TDBConnection& conn, QList<TObjectNode>* roots) {
  roots->clear();
  TIterator it;
  if (!conn.open(QStringLiteral("select * from objgr where id=owner order by id"), {}, &it)) return false;
  QSet<int> seen;
  while (it.next()) {
    TObjectNode g;
    g.id = it.getInt(QStringLiteral("id"));
    g.text = it.getString(QStringLiteral("text"));
    seen.insert(g.id);
    if (!fill(conn, &g, &seen)) return false;
    roots->push_back(g);
  }
  return true;
}

QString ObjectNameOfNode(const QString& text) {
  const int colon = text.indexOf(u':');
  // "12: Склад" gives "Склад"; a text without a colon is returned trimmed as a whole.
  return colon < 0 ? text.trimmed() : text.mid(colon + 1).trimmed();
}
