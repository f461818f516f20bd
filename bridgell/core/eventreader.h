#pragma once
#include "bridgell/core/worker.h"

class TBridgellDatabase;
struct TDovuzState;

// Once a second: queued messages after the last one read go to their gateway's link.
class TDovuzEventReader : public TBridgellWorker {
 public:
  TDovuzEventReader(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state);
  void readOnce();

 protected:
  void work() override;

 private:
  TBridgellDatabase& m_db;
  TDovuzState& m_state;
  int m_lastId = 0;
};
