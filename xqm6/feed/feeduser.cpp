/*
 * Builds the scope clause. It is empty for seesAll, so callers can append it without a check.
 */
#include "xqm6/feed/feeduser.h"

QString ObjectScopeFilter(const QString& column, bool seesAll) {
  if (seesAll) return {};
  return QStringLiteral(" and (") + column +
         QStringLiteral(" in (select id_obj from web_users_on_objs where id_user=:user))");
}
