#pragma once
#include <atomic>

#include "bridgell/core/gatewaylist.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "shared/dovuz/dovuzobjectlist.h"

// What the information reader reads and the other threads judge events by: the conversion
// table, the per-object settings and the running gateway links.
struct TDovuzState {
  TDovuzState(TWorkerEnv env, TBridgellDatabase& db, const TLinkSettings& link) : gateways(env, db, link, codes, tally) {}

  TACIDToDovuzTable codes;
  TDeliveryTally tally;  // before the links, which count into it
  TDovuzObjectList objects;
  TDovuzGatewayList gateways;
  // Set once the information reader has read the gateways and objects the first time; until
  // then no event is judged and no queued row is handed out.
  std::atomic<bool> infoLoaded{false};
};
