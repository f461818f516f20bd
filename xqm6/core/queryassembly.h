#pragma once
#include <QString>

#include "shared/result/result.h"
#include "xqm6/core/tabledef.h"

// The statements of a grid as one user may run them: a definition's select with the user's
// object and message filters, its union parts put together, and the refresh, insert, update
// and delete statements.

// The logged-in user as far as queries care.
struct TQueryUser {
  int id = 0;
  bool admin = true;
  bool events = true;
  bool ctrl = true;
  QString objectFilter;  // empty = sees every object
};

struct TQueryTexts {
  QString select;
  QString refresh;
  QString insert;
  QString update;
  QString remove;
};

// Builds the statements of a grid with the user's filters applied.
TResult AssembleQuery(const TTableDef& def, const TQueryUser& user, TQueryTexts* out);

// Replaces the last line of a select statement by "order by <field>" when it is an ordering line.
bool ReorderSelect(QString* select, const QString& field);
