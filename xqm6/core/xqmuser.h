#pragma once
#include <QList>
#include <QString>

// The logged-in console user, one per run, filled from web_users.
struct TXqmUser {
  int id = 0;
  QString username;
  QString pass;
  bool admin = false;
  bool events = false;
  bool ctrl = false;
  bool recover_alarm = false;
  bool can_see_alert = true;
  bool can_see_all_obj = false;
  bool can_hear_alert = true;
  QList<int> objects;

  // The object filter spliced into the filtered queries: empty for users who see every object.
  QString objectFilter() const;
};
