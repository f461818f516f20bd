#pragma once

class TServiceLog;
class TStopSignal;
struct TBridgellTimings;

// What every thread of the service is handed: the one log, the service's stop signal (each
// thread waits on a signal of its own under it) and the periods.
struct TWorkerEnv {
  TServiceLog& log;
  const TStopSignal& stop;
  const TBridgellTimings& timings;
};
