/*
 * Forwards to MyNextGenValue with the table name and returns its value unchanged.
 */
#include "xqm6/core/newrowid.h"

#include "shared/db/statements.h"

qint64 NewRowId(TDBConnection& conn, const QString& table) { return MyNextGenValue(conn, table); }
