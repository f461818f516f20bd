#pragma once
#include <atomic>
#include <mutex>

#include "bridgell/core/worker.h"
#include "shared/db/idgapwatch.h"

class TBridgellDatabase;
class TIterator;
struct TDovuzState;

// Once a second: archived events after the last one handled are converted and queued. An event
// archived late, below one already handled, is looked for again for a while (TIdGapWatch) and
// queued once when it appears.
class TDovuzSGNScanner : public TBridgellWorker {
 public:
  // scanDays: only events of the last days are read (0: no limit).
  TDovuzSGNScanner(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state, int scanDays);
  TDovuzSGNScanner(TWorkerEnv env, TBridgellDatabase& db, TDovuzState& state, int scanDays,
                   TIdGapWatch::Limits gaps, TIdGapWatch::Clock clock = {});
  // Reads the last handled event number; false when the database could not tell it.
  bool charge();
  // One scan; the number of messages queued.
  int scanOnce();
  qint64 lastProcessed() const { return m_last; }

 protected:
  void work() override;

 private:
  // Type of the event's message for the object's gateway, or -1 when it is not sent.
  int decide(int objectId, int messageCode, int* gatewayId) const;
  // Converts and queues the rows in order; false when one could not be queued (read again later).
  bool handleRows(TIterator& it, int* queued);

  TBridgellDatabase& m_db;
  TDovuzState& m_state;
  const int m_scanDays;
  std::atomic<qint64> m_last{0};  // the gap watch's top, for lastProcessed()
  TIdGapWatch m_gaps;
};
