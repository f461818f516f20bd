/*
 * Builds the service's parts from the settings; destruction stops every gateway link before
 * members unwind.
 */
#include "bridgell/core/context.h"

TBridgellContext::TBridgellContext(const TConfig& cfg, const TBridgellTimings& t)
    : config(cfg), timings(t), db(cfg.dbParams(), log), state(env(), db, TLinkSettings::From(cfg, t)) {}

TBridgellContext::~TBridgellContext() {
  stop.raise();
  state.gateways.sweepAll();
  state.gateways.waitStopped(timings.linkStopWaitMs);
}
