/*
 * Tracks ids read in ascending order. take() moves the top past each new id and records the ids
 * skipped below it as gaps, each stamped with the time it was first missed. It also accepts an id
 * that fills an open gap. Gaps past the grace period, or beyond maxGaps, are given up and
 * collected for takeGivenUp().
 */
#include "shared/db/idgapwatch.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

TIdGapWatch::TIdGapWatch(qint64 start) : TIdGapWatch(start, Limits{}, {}) {}

TIdGapWatch::TIdGapWatch(qint64 start, Limits limits, Clock clock)
    : m_top(start), m_limits(limits), m_clock(std::move(clock)) {}

qint64 TIdGapWatch::now() const {
  return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void TIdGapWatch::reset(qint64 start) {
  m_top = start;
  m_gaps.clear();
  m_givenUp.clear();
}

bool TIdGapWatch::take(qint64 id) {
  if (id <= m_top) {
    auto it = m_gaps.find(id);
    if (it == m_gaps.end()) return false;
    m_gaps.erase(it);
    return true;
  }
  const qint64 seen = now();
  // The ids nearest below the new one are the likeliest to still be committing.
  const qint64 from = std::max(m_top + 1, id - static_cast<qint64>(m_limits.maxGaps));
  if (from > m_top + 1) {
    for (qint64 g = m_top + 1; g < from && static_cast<int>(m_givenUp.size()) < m_limits.maxGaps; ++g)
      m_givenUp.push_back(g);
  }
  for (qint64 g = from; g < id; ++g) m_gaps.emplace(g, seen);
  // Gaps add up over several takes; the lowest ids go first.
  while (static_cast<int>(m_gaps.size()) > m_limits.maxGaps) {
    m_givenUp.push_back(m_gaps.begin()->first);
    m_gaps.erase(m_gaps.begin());
  }
  m_top = id;
  return true;
}

void TIdGapWatch::expire() {
  const qint64 t = now();
  for (auto it = m_gaps.begin(); it != m_gaps.end();) {
    if (t - it->second >= m_limits.graceMs) {
      m_givenUp.push_back(it->first);
      it = m_gaps.erase(it);
    } else {
      ++it;
    }
  }
}

QVector<qint64> TIdGapWatch::openGaps(int max) {
  expire();
  QVector<qint64> out;
  for (auto it = m_gaps.begin(); it != m_gaps.end() && out.size() < max; ++it) out.push_back(it->first);
  return out;
}

QVector<qint64> TIdGapWatch::takeGivenUp() {
  QVector<qint64> out;
  out.swap(m_givenUp);
  return out;
}

qint64 TIdGapWatch::settled() const {
  // With gaps starting at 3000, 2999 is settled.
  return m_gaps.empty() ? m_top : m_gaps.begin()->first - 1;
}

QString SqlIdList(const QVector<qint64>& ids, TSqlParams* params, const QString& prefix) {
  QStringList names;
  for (int i = 0; i < ids.size(); ++i) {
    const QString n = prefix + QString::number(i);
    params->insert(n, ids[i]);
    names << QLatin1Char(':') + n;
  }
  return QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')');
}
