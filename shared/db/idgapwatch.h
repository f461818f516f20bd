#pragma once
#include <QVector>
#include <QtGlobal>
#include <functional>
#include <map>

#include "shared/db/sqlparams.h"

// Readers that take events "after the last id" in id order miss an event whose insert committed
// late: its id was given out before that of an event already read, so it appears below the
// reader's position. The watch remembers every id skipped between two ids read (a gap) for a
// grace period; the reader looks for those ids again on each pass and takes any that appeared.
// A gap that stays empty for the grace period was a rolled-back insert or a deleted event, and is
// given up. settled() is the position that is safe to store: every id at or below it was read
// or given up, so a restart from it loses nothing.
class TIdGapWatch {
 public:
  using Clock = std::function<qint64()>;  // milliseconds, monotonic

  struct Limits {
    qint64 graceMs = 120000;  // how long a gap is looked for
    int maxGaps = 2000;       // gaps kept at once; a wider jump keeps the ids nearest below it
  };

  explicit TIdGapWatch(qint64 start = 0);
  TIdGapWatch(qint64 start, Limits limits, Clock clock = {});

  // Forgets every gap; the next id read must be above start.
  void reset(qint64 start);
  // An id read past the top (ids come in ascending order). Returns false for an id at or below
  // the top that is not an open gap: it was read before and must not be taken again.
  bool take(qint64 id);
  // The open gaps, oldest first (at most max), after dropping those past the grace period.
  QVector<qint64> openGaps(int max);
  // Gaps given up since the last call (for the log).
  QVector<qint64> takeGivenUp();

  // True for an id above the top or an open gap: one that take() would let through.
  bool wanted(qint64 id) const { return id > m_top || m_gaps.count(id) > 0; }
  qint64 top() const { return m_top; }
  qint64 settled() const;
  int openCount() const { return static_cast<int>(m_gaps.size()); }

 private:
  qint64 now() const;
  void expire();

  qint64 m_top = 0;
  Limits m_limits;
  Clock m_clock;
  std::map<qint64, qint64> m_gaps;  // id -> time it was seen missing
  QVector<qint64> m_givenUp;
};

// "(:g0,:g1,...)" for an "in" list of ids, their values added to params under those names.
QString SqlIdList(const QVector<qint64>& ids, TSqlParams* params, const QString& prefix = QStringLiteral("g"));
