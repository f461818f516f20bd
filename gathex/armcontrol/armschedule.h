#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

class TIterator;

// One arming schedule (a row of arm_schedules).
//   mode 1: disarming always allowed; a partition disarmed for maxDisarmTime minutes or more
//           raises the overtime alarm.
//   mode 2: the partition must stay armed from longArmStart to longArmStop, both included.
//   mode 3: a weekly plan of half hours; cell 1 allows disarming, cell 0 requires arming.
class TArmSchedule {
 public:
  static constexpr int kMatrixRows = 7;
  static constexpr int kMatrixColumns = 48;

  int id = 0;
  QString name;
  int mode = 1;
  int maxDisarmTime = 1;   // minutes
  int alarmMessages = 1;   // 1: both alarms, 2: not-armed only, 3: early-disarm only
  QDateTime longArmStart;
  QDateTime longArmStop;
  QString matrix;          // 7 rows x 48 characters "0"/"1", Monday first; empty = all 0

  // A new schedule: mode 1, one minute, both alarms, both long-arm times now, all-0 matrix.
  static TArmSchedule newSchedule(const QDateTime& now);
  // A schedule from a row of "select * from arm_schedules"; nullopt when mode or alarm messages
  // are outside 1-3 or the matrix is neither empty nor 336 characters of "0" and "1".
  static std::optional<TArmSchedule> fromRow(const TIterator& row);
  static bool validMatrix(const QString& matrix);

  // The plan's cell of a time: row = day of week, column = hour * 2 (+1 from minute 30).
  bool cell(const QDateTime& t) const;
  bool disarmAllowed(const QDateTime& t) const;
  bool armingRequired(const QDateTime& t) const;
  bool raisesEarlyDisarm() const { return alarmMessages == 1 || alarmMessages == 3; }
  bool raisesNotArmed() const { return alarmMessages == 1 || alarmMessages == 2; }
};
