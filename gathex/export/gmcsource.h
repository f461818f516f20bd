#pragma once
#include "gathex/export/gmcrequest.h"

class TDBConnection;

// The oldest live event due for export: no identifier yet, call type 1, and an alarm of type 10,
// 11 or 12 or an alarm result marked for sending. found is false when there is none; the return
// is false when the database failed.
bool NextGMCAlarm(TDBConnection& conn, TGMCAlarm* out, bool* found);
// Stores the service's identifier in the event row; false when the database failed.
bool StoreGMCUid(TDBConnection& conn, qint64 eventId, const QString& uid);
