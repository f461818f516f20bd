#pragma once
#include "bridgell/core/worker.h"

class TBridgellDatabase;
struct TDovuzState;

// Every 10 s: the conversion table, the per-object settings and the gateway links.
class TDovuzInfoReader : public TBridgellWorker {
 public:
  TDovuzInfoReader(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state);
  // One reload; false when the database could not be read (links are then left as they are).
  bool reload();

 protected:
  void work() override;

 private:
  TBridgellDatabase& m_db;
  TDovuzState& m_state;
};
