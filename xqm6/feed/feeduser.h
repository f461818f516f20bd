#pragma once
#include <QString>

// What the feed and the alarm window need to know of the logged-in console user.
struct TFeedUser {
  int id = 0;
  QString login;
  bool admin = false;
  bool events = false;         // sees all events, not only the critical groups
  bool canSeeAllObj = false;
  bool canSeeAlert = true;
  bool canHearAlert = true;
  bool recoverAlarm = false;

  // The poll treats an administrator like a user who sees all objects; the counters do not.
  bool pollSeesAll() const { return admin || canSeeAllObj; }
  // Users with neither admin nor events see the critical groups 1 and 3 only.
  bool criticalOnly() const { return !admin && !events; }
};

// " and (<column> in (select id_obj from web_users_on_objs where id_user=:user))" for a user who
// sees only the objects given to them; empty otherwise. The caller binds :user.
QString ObjectScopeFilter(const QString& column, bool seesAll);
