#pragma once
#include <QString>

#include "shared/dovuz/dovuzmessage.h"

class TDBConnection;

// The queue tables dovuz_queued, dovuz_delivered and dovuz_failed. Their texts are UTF-8, so
// the connection should not reduce parameters to cp1251 (TDBConnection::setCp1251Texts(false)).
// Every routine returns false on any failure; the error is in conn.lastError().

// Inserts the message into dovuz_queued; *newId gets the row id when asked for.
bool DovuzQueueMessage(TDBConnection& conn, const TDovuzMessage& m, int* newId = nullptr);
// Reads up to 200 queued messages after *lastId in id order and moves *lastId to the last one.
bool DovuzReadQueued(TDBConnection& conn, int* lastId, TDovuzMessageArray* out, int limit = 200);
bool DovuzRemoveQueued(TDBConnection& conn, int id);
// Writes the delivered row (delivered_at = now) and removes the queued row, both or neither.
bool DovuzRecordDelivered(TDBConnection& conn, const TDovuzMessage& m, int resultCode);
// Writes the failed row and removes the queued row, both or neither.
bool DovuzRecordFailed(TDBConnection& conn, const TDovuzMessage& m);
// Greatest sgn_id of the scanner's own messages (automatic) in the three tables, 0 when there
// is none; -1 on failure.
qint64 DovuzMaxHandledSgnId(TDBConnection& conn);
