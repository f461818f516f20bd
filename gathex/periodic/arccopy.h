#pragma once
#include <QDateTime>
#include <QVector>
#include <functional>

#include "gathex/periodic/livestate.h"

class TDBConnection;
class TLogger;

// Copies the events of sgn into arc and trims sgn to its newest events (about 800 to 1100).
//
// Each pass copies, in one transaction, every sgn event up to the pass's bound that arc does not
// hold yet (arc.id_sgn is unique) and deletes from sgn only events that arc holds. A pass that
// fails anywhere, or a process that dies in the middle, leaves both tables as they were, so an
// event is never lost and never archived twice; events whose insert committed late (a lower id
// than one already copied) are picked up by the next pass that sees a change.
class TArcCopy {
 public:
  struct Limits {
    int keepBelow = 1100;  // sgn is trimmed from this many events on
    int trimStep = 300;    // a trim removes the oldest events up to min(id) + trimStep
  };

  TArcCopy(TDBConnection& conn, TLogger& log);
  TArcCopy(TDBConnection& conn, TLogger& log, Limits limits);

  // One pass; false (logged with source "ArcCopy") when it failed and changed nothing.
  bool pass(const QDateTime& now = QDateTime::currentDateTime());

  bool firstPass() const { return m_firstPass; }
  qint64 lastCopied() const { return m_lastCopied; }
  // The events the last successful pass copied, in id order.
  const QVector<TArcEvent>& lastBatch() const { return m_batch; }
  // Live-state derivation of copied events (on by default).
  void setDeriveState(bool on) { m_deriveState = on; }

 private:
  bool scalar(const QString& sql, qint64* out);
  bool copyAndTrim(qint64 upTo, qint64 trimTo, QVector<TArcEvent>* copied);

  TDBConnection& m_conn;
  TLogger& m_log;
  Limits m_limits;
  bool m_firstPass = true;
  qint64 m_lastCopied = 0;
  bool m_deriveState = true;
  QVector<TArcEvent> m_batch;
};
