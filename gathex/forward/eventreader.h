#pragma once
#include <QString>
#include <QVector>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "shared/db/idgapwatch.h"
#include "shared/thread/stopsignal.h"

class TDBManager;
class TIterator;
class TLogger;

// One event to forward.
struct TACIDEvent {
  qint64 id = 0;        // sgn.id (= arc.id_sgn)
  int objectId = 0;
  QString contactId;    // str1
};

// Keeps a queue of events ahead of one forwarder: every 500 ms, when the queue runs low, the
// next events in id order from the archive, and from the live table those not yet archived.
// Events whose insert committed late (below an id already queued) are looked for again for a
// while and queued once when they appear (TIdGapWatch).
class TEventReader {
 public:
  struct Options {
    int capacity = 5000;
    int periodMs = 500;
    TIdGapWatch::Limits gaps;
    TIdGapWatch::Clock clock;  // for the gaps' grace period; empty: the wall clock
  };

  TEventReader(TDBManager& db, TLogger& log, qint64 lastDelivered, const TStopSignal* parent);
  TEventReader(TDBManager& db, TLogger& log, qint64 lastDelivered, const TStopSignal* parent, Options options);
  ~TEventReader();

  void start();
  void stop();

  // The next event, taken off the queue; false when the queue is empty.
  bool take(TACIDEvent* out);
  int queueLength() const;
  // Waits up to ms for the queue to hold an event; true when it does.
  bool waitForEvents(int ms);
  int capacity() const { return m_options.capacity; }
  // The position a restart may continue from: every event at or below it was delivered, skipped
  // or given up. `current` is the forwarder's event in hand (0: none).
  qint64 safePosition(qint64 current) const;

  // One reading pass (the thread runs it; tests call it directly). False on a database failure.
  bool readOnce();

 private:
  void run();
  // Appends the rows' events whose ids the gap watch lets through; returns how many.
  int queueRows(TIterator& rows);

  TDBManager& m_db;
  TLogger& m_log;
  Options m_options;
  TStopSignal m_stop;
  std::thread m_thread;

  mutable std::mutex m_lock;   // the queue, the queued ids and the gap watch
  std::condition_variable m_wake;  // the queue ran low (or the reader stops): read at once
  bool m_low = false;
  std::condition_variable m_ready;  // events were queued
  std::deque<TACIDEvent> m_queue;
  std::multiset<qint64> m_queuedIds;
  TIdGapWatch m_gaps;
};
