/*
 * Decides from its state and the ids of its last alarm and last reset whether a zone point is in
 * alarm, and merges several readings of one point.
 */
#include "xqm6/substation/pointstate.h"

#include "shared/db/iterator.h"

TPointState PointStateOf(const QVariant& state, const QVariant& alarmId, const QVariant& resetId) {
  if (state.isNull()) return TPointState::Unknown;
  const int s = state.toInt();
  if (s == 1) return TPointState::Alarm;
  const bool haveAlarm = !alarmId.isNull();
  const bool haveReset = !resetId.isNull();
  if (haveAlarm && haveReset) {
    if (s != 3) return TPointState::Alarm;
    // Example: state 3 with alarm_id 10 and reset_id 5 is Alarm; with reset_id 12 it is Quiet.
    if (resetId.toLongLong() < alarmId.toLongLong()) return TPointState::Alarm;
  } else if (haveAlarm && s == 3) {
    return TPointState::Alarm;
  }
  return TPointState::Quiet;
}

TPointState PointStateOf(const TIterator& it, const QString& stateColumn, const QString& alarmColumn,
                         const QString& resetColumn) {
  // Cells are read as 64-bit integers, so the ids compare by value; null cells stay null
  // QVariants.
  auto cell = [&it](const QString& c) { return it.isNull(c) ? QVariant() : QVariant(it.getInt64(c)); };
  return PointStateOf(cell(stateColumn), cell(alarmColumn), cell(resetColumn));
}

TPointState WorsePointState(TPointState a, TPointState b) {
  // Alarm outranks Quiet, and Quiet outranks Unknown.
  if (a == TPointState::Alarm || b == TPointState::Alarm) return TPointState::Alarm;
  if (a == TPointState::Quiet || b == TPointState::Quiet) return TPointState::Quiet;
  return TPointState::Unknown;
}
