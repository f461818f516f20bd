/*
 * Builds arming schedules from database rows and answers, for a given time, whether disarming is
 * allowed and whether arming is required under the schedule's mode.
 */
#include "gathex/armcontrol/armschedule.h"

#include "shared/db/iterator.h"

TArmSchedule TArmSchedule::newSchedule(const QDateTime& now) {
  TArmSchedule s;
  s.longArmStart = now;
  s.longArmStop = now;
  s.matrix = QString(kMatrixRows * kMatrixColumns, '0');
  return s;
}

bool TArmSchedule::validMatrix(const QString& matrix) {
  // An empty matrix is accepted; cell() then reads every half hour as 0.
  if (matrix.isEmpty()) return true;
  if (matrix.size() != kMatrixRows * kMatrixColumns) return false;
  for (QChar c : matrix)
    if (c != '0' && c != '1') return false;
  return true;
}

std::optional<TArmSchedule> TArmSchedule::fromRow(const TIterator& row) {
  TArmSchedule s;
  s.id = row.getInt("id");
  s.name = row.getString("name");
  s.mode = row.getInt("mode", 0);
  s.maxDisarmTime = row.getInt("max_disarm_time", 1);
  s.alarmMessages = row.getInt("alarm_messages", 0);
  s.longArmStart = row.getDateTime("long_arm_start");
  s.longArmStop = row.getDateTime("long_arm_stop");
  s.matrix = row.getString("matrix");
  if (s.mode < 1 || s.mode > 3 || s.alarmMessages < 1 || s.alarmMessages > 3) return std::nullopt;
  if (!validMatrix(s.matrix)) return std::nullopt;
  return s;
}

bool TArmSchedule::cell(const QDateTime& t) const {
  if (matrix.isEmpty()) return false;
  const int row = t.date().dayOfWeek() - 1;  // Monday 1 ... Sunday 7
  // Example: Wednesday 14:45 gives row 2 and column 29, so index 2 * 48 + 29 = 125.
  const int column = t.time().hour() * 2 + (t.time().minute() >= 30 ? 1 : 0);
  return matrix.at(row * kMatrixColumns + column) == '1';
}

bool TArmSchedule::disarmAllowed(const QDateTime& t) const {
  switch (mode) {
    case 2:
      // For modes 2 and 3 this is the exact opposite of armingRequired; in any other mode
      // disarming is allowed and arming never required.
      return t < longArmStart || t > longArmStop;
    case 3:
      return cell(t);
    default:
      return true;
  }
}

bool TArmSchedule::armingRequired(const QDateTime& t) const {
  switch (mode) {
    case 2:
      return longArmStart <= t && t <= longArmStop;
    case 3:
      return !cell(t);
    default:
      return false;
  }
}
