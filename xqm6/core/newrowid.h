#pragma once
#include <QString>

class TDBConnection;

// The id offered to a new row of a table (the table windows' read-only id, the tree window's
// suggestion): the table's next counter value, -1 when the database cannot tell. The counter
// routine answers the next value itself: nothing is to be added to it.
qint64 NewRowId(TDBConnection& conn, const QString& table);
