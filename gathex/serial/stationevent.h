#pragma once
#include <QString>

class TDBConnection;
class TLogger;

// How the receiver stations without a receiver line of their own (radio receivers, the RS-485
// bus, trackers) store a Contact ID event: its Sur-Gard form as the raw line, no record id, the
// current time as the real date, the port as source. Through the server's shared writer when it
// runs one, otherwise on the station's session. True only once the event's rows are committed
// (or the dictionary says the event is not stored): only then may the device be told.
bool StoreStationEvent(TDBConnection* db, TLogger& log, const QString& contactId,
                       const QString& port, const QString& note = {});
