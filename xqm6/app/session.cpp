/*
 * Copies the logged-in user's rights into a query filter and holds one process-wide session,
 * created on first use.
 */
#include "xqm6/app/session.h"

TQueryUser TXqmSession::queryUser() const {
  TQueryUser q;
  q.id = user.id;
  q.admin = user.admin;
  q.events = user.events;
  q.ctrl = user.ctrl;
  q.objectFilter = user.objectFilter();
  return q;
}

TXqmSession& Session() {
  static TXqmSession s;
  return s;
}
