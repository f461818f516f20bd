#pragma once
#include "bridgell/core/config.h"
#include "bridgell/core/database.h"
#include "bridgell/core/dovuzstate.h"
#include "bridgell/core/servicelog.h"
#include "bridgell/core/timings.h"
#include "bridgell/core/workerenv.h"
#include "shared/thread/stopsignal.h"

// What the gateway service owns. Its threads get only the parts they use: env(), the database,
// the state and single settings.
class TBridgellContext {
 public:
  TBridgellContext(const TConfig& config, const TBridgellTimings& timings);
  ~TBridgellContext();

  const TConfig config;
  const TBridgellTimings timings;
  TServiceLog log;
  TStopSignal stop;  // raised when the service stops; every thread waits on a signal under it
  TBridgellDatabase db;
  TDovuzState state;  // after the database: the links use it and end first

  TWorkerEnv env() { return {log, stop, timings}; }
};
