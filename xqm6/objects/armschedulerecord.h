#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

#include "shared/result/result.h"

class TDBConnection;
class TIterator;

// One arming schedule as the card edits it (a row of arm_schedules): the receiving server reads
// the same columns. The matrix holds 7 rows (Monday first) of 48 half hours; 1 = may be
// disarmed, 0 = must be armed.
struct TArmScheduleRecord {
  static constexpr int kRows = 7;
  static constexpr int kColumns = 48;

  qint64 id = 0;
  int objectId = 0;
  QString name = QStringLiteral("Без названия");
  int mode = 1;            // 1 maximum time disarmed, 2 long armed period, 3 weekly plan
  int maxDisarmTime = 1;   // minutes
  int alarmMessages = 1;   // 1 both, 2 only "not armed", 3 only "early disarm"
  QDateTime longArmStart = QDateTime::currentDateTime();
  QDateTime longArmStop = longArmStart;
  std::array<std::array<char, kColumns>, kRows> cells{};

  bool cell(int row, int column) const { return cells[row][column] != 0; }
  void setCell(int row, int column, bool value) { cells[row][column] = value ? 1 : 0; }
  // The stored text: 336 characters "0"/"1", row after row.
  QString matrix() const;
  // Reads the stored text; false (cells unchanged) when it is neither empty nor 336 "0"/"1".
  bool setMatrix(const QString& text);

  // A row of "select * from arm_schedules"; false for a mode or message choice outside 1-3 or an
  // unreadable matrix (such rows are not offered).
  bool fromRow(const TIterator& row);
};

// The object's schedules that are not deleted, by name.
TResult ReadObjectSchedules(TDBConnection& conn, int objectId, QList<TArmScheduleRecord>* out);
// "Добавить": a schedule named "Без названия"; *newId gets its id.
TResult AddObjectSchedule(TDBConnection& conn, int objectId, qint64* newId);
// "Сохранить": every column of the record.
TResult SaveObjectSchedule(TDBConnection& conn, const TArmScheduleRecord& s);
// "Удалить": the row is marked deleted.
TResult DeleteObjectSchedule(TDBConnection& conn, qint64 id);
// The partition's schedule (0 = none).
TResult SetPartitionSchedule(TDBConnection& conn, int objectId, int partition, qint64 scheduleId);
