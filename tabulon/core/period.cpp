/*
 * Builds whole-day preset ranges and matches a saved range back to a preset by exact equality of
 * both ends.
 */
#include "tabulon/core/period.h"

TPeriod PresetPeriod(int daysBack, const QDate& today) {
  const QDate d = today.addDays(-daysBack);
  return {QDateTime(d, QTime(0, 0, 0, 0)), QDateTime(d, QTime(23, 59, 59, 999))};
}

int MatchingPreset(const TPeriod& period, const QDate& today) {
  for (int i = 0; i < 3; ++i) {
    const TPeriod p = PresetPeriod(i, today);
    // Milliseconds count here: a finish of 23:59:59.000 matches no preset.
    if (p.start == period.start && p.finish == period.finish) return i;
  }
  return -1;
}

TPeriod DefaultPeriod(const QDateTime& now) { return {QDateTime(now.date(), QTime(0, 0)), now}; }

QDateTime JoinDateTime(const QDate& date, const QTime& time) { return QDateTime(date, time); }
