#pragma once
#include "shared/dovuz/dovuzmessage.h"

class TDBConnection;
class TACIDToDovuzTable;

// An operator hands one live event (a row of sgn) to the object's gateway.
enum class TDovuzManualCheck {
  Ok,                 // the message is built and may be queued
  NoEvent,            // no such event
  AlreadyHandled,     // already in dovuz_queued, dovuz_delivered or dovuz_failed
  NoGateway,          // the object has no gateway
  NotConverted,       // the event's message has no Dovuz-Reviveda type
  SentAutomatically,  // the object's mask sends this type anyway
  DatabaseError,
};

// Decides whether the event may be sent by hand and, when it may, builds its message
// (automatic = 0). Queue it with DovuzQueueMessage on a connection that keeps UTF-8 texts.
TDovuzManualCheck DovuzPrepareManualMessage(TDBConnection& conn, int sgnId,
                                            const TACIDToDovuzTable& codes, TDovuzMessage* out);
