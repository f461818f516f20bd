#pragma once
#include "bridgell/core/worker.h"
#include "shared/db/dbconnection.h"

// Every 5 s: keeps the service's own connection open and says so in the log.
class TDovuzWatchdog : public TBridgellWorker {
 public:
  TDovuzWatchdog(TWorkerEnv env, const TDBParams& params);
  void check();

 protected:
  void work() override;

 private:
  const TDBParams m_params;
  TDBConnection m_module;
  bool m_connecting = false;
};
