#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "gathex/intake/intake.h"
#include "shared/db/dbparams.h"

class TDBConnection;
class TLogger;
class TStopSignal;

// One event a channel hands to the shared writer: a Contact ID event (the intake's arguments; its
// log, where the intake writes its lines about the event, must outlive the event's completion),
// a direct event write (message id and object, for events without a Contact ID form), or a unit
// of a channel's own writes that belong together (a DC-09 message: its account row, its events
// and the account's note of it).
struct TBatchEvent : TIntakeEvent {
  enum class Kind { ContactId, Direct, Unit };
  // Runs inside a transaction of the writer's; false on a database failure (the batch is then
  // undone and the unit runs again in a transaction of its own). *keep false: what it wrote is
  // undone (it wants nothing stored). It may run more than once and must not block.
  using TUnit = std::function<bool(TDBConnection& conn, bool* keep)>;

  Kind kind = Kind::ContactId;
  int messageId = 0;  // direct write only
  int objectId = 0;   // direct write only
  TUnit unit;         // unit only
  int routeKey = 0;   // unit only: units with one key go to one writer, in the order they came

  // Events of one object go to one writer, in the order they came.
  int objectKey() const;
};

// What became of an event: its rows are committed; the database refused it; the writer stopped
// before it was written. Only Committed may be acknowledged to the device.
enum class TBatchOutcome { Committed, Refused, Stopped };

// The shared event writer. Each writer thread takes the events queued since its last commit,
// writes them in one transaction and commits; only then is each event's completion called with
// Committed. A batch that fails is rolled back as a whole and its events are written again one
// by one, each in its own transaction, so that one refused event does not refuse the others.
// Events of one object always go to the same writer, so they are stored in the order they came.
// Raising the stop signal (the process's, or stop()) ends the writers; whatever is still queued
// then completes with Stopped.
class TEventBatchWriter {
 public:
  using TDone = std::function<void(TBatchOutcome)>;

  // `logDir` not empty: each writer writes its own log file there ("EventWriter N.txt");
  // otherwise all use `log`. `stop` may be null (only stop() ends the writers).
  TEventBatchWriter(const TDBParams& params, int writers, TLogger& log, const TStopSignal* stop,
                    const QString& logDir = {}, int maxBatch = 1000);
  ~TEventBatchWriter();  // stops and joins the writers
  TEventBatchWriter(const TEventBatchWriter&) = delete;
  TEventBatchWriter& operator=(const TEventBatchWriter&) = delete;

  // Queues the event; `done` runs once, on a writer thread (or at once on the caller's when the
  // writer has stopped already). It must not block.
  void submit(TBatchEvent event, TDone done);
  // Queues the event and waits for its outcome.
  TBatchOutcome store(TBatchEvent event);

  void stop();
  bool stopped() const;
  int writers() const { return static_cast<int>(m_writers.size()); }
  // Database connections the writers hold open now.
  int connections() const;
  // Writers when the setting gives none: one per core, at least 2, at most 16.
  static int defaultWriters();

 private:
  struct TQueued {
    TBatchEvent event;
    TDone done;
  };
  struct TWriter;
  void run(TWriter& w);
  void writeBatch(TWriter& w, std::vector<TQueued>& batch);
  bool writeOne(TWriter& w, const TBatchEvent& e, bool inTransaction);
  bool runUnit(TWriter& w, const TBatchEvent& e, bool inTransaction);

  TDBParams m_params;
  TLogger& m_log;
  int m_maxBatch;
  std::unique_ptr<TStopSignal> m_stop;
  std::vector<std::unique_ptr<TWriter>> m_writers;
};

// The receiving server's writer (nullptr when none runs: channels then write on their own).
TEventBatchWriter* ProcessEventWriter();
void SetProcessEventWriter(TEventBatchWriter* writer);
