/*
 * Converts arming schedules between arm_schedules rows and TArmScheduleRecord. It also wraps the
 * statements that list, add, save, soft-delete and attach schedules to a partition. The schedule
 * grid is held in cells and stored as a string of '0' and '1', kRows times kColumns long, row
 * after row. Each database helper returns a failed TResult with its own name and the connection's
 * last error, or an empty result on success.
 */
#include "xqm6/objects/armschedulerecord.h"

#include "shared/db/dbconnection.h"

QString TArmScheduleRecord::matrix() const {
  QString s;
  s.reserve(kRows * kColumns);
  for (const auto& row : cells)
    for (char c : row) s += c ? QLatin1Char('1') : QLatin1Char('0');
  return s;
}

bool TArmScheduleRecord::setMatrix(const QString& text) {
  // An empty stored matrix is accepted and clears the whole grid.
  if (text.isEmpty()) {
    cells = {};
    return true;
  }
  // A wrong length or any character other than '0' or '1' rejects the text before any cell is
  // written, so the grid is left as it was.
  if (text.size() != kRows * kColumns) return false;
  for (QChar c : text)
    if (c != QLatin1Char('0') && c != QLatin1Char('1')) return false;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) cells[r][c] = text.at(r * kColumns + c) == QLatin1Char('1') ? 1 : 0;
  return true;
}

bool TArmScheduleRecord::fromRow(const TIterator& row) {
  id = row.getInt64(QStringLiteral("id"));
  objectId = row.getInt(QStringLiteral("object_id"));
  name = row.getString(QStringLiteral("name"));
  // With the fallbacks given here, a row without mode or alarm_messages gets 0 and then fails the
  // 1..3 check below.
  mode = row.getInt(QStringLiteral("mode"), 0);
  maxDisarmTime = row.getInt(QStringLiteral("max_disarm_time"), 1);
  alarmMessages = row.getInt(QStringLiteral("alarm_messages"), 0);
  longArmStart = row.getDateTime(QStringLiteral("long_arm_start"), QDateTime::currentDateTime());
  // Without a stop time, the stop equals the start, which itself falls back to the current time.
  longArmStop = row.getDateTime(QStringLiteral("long_arm_stop"), longArmStart);
  // The fields read so far remain in the record even when it is rejected.
  if (mode < 1 || mode > 3 || alarmMessages < 1 || alarmMessages > 3) return false;
  return setMatrix(row.getString(QStringLiteral("matrix")));
}

TResult ReadObjectSchedules(TDBConnection& conn, int objectId, QList<TArmScheduleRecord>* out) {
  out->clear();
  TIterator it;
  if (!conn.open(QStringLiteral("select * from arm_schedules where object_id = :id and deleted = 0 order by name"),
                 {{QStringLiteral("id"), objectId}}, &it))
    return TResult::Fail(QStringLiteral("ReadObjectSchedules"), conn.lastError());
  // Rows that fromRow rejects are skipped without an error, so the list can hold fewer schedules
  // than the table has.
  if (it.next()) {
    do {
      TArmScheduleRecord s;
      if (s.fromRow(it)) out->append(s);
    } while (it.next());
  }
  return {};
}

TResult AddObjectSchedule(TDBConnection& conn, int objectId, qint64* newId) {
  // Only the object and a placeholder name are inserted; the other columns take whatever the table
  // supplies. The new id is returned through newId.
  if (!conn.exec(QStringLiteral("insert into arm_schedules (object_id, name) values (:id, :name)"),
                 {{QStringLiteral("id"), objectId}, {QStringLiteral("name"), QStringLiteral("Без названия")}}))
    return TResult::Fail(QStringLiteral("AddObjectSchedule"), conn.lastError());
  *newId = conn.lastInsertId();
  return {};
}

TResult SaveObjectSchedule(TDBConnection& conn, const TArmScheduleRecord& s) {
  // A time that cannot be written is stored as now, as the card always did.
  auto stamp = [](const QDateTime& t) { return t.isValid() ? t : QDateTime::currentDateTime(); };
  // Both times are written as text in the form yyyy-MM-dd HH:mm:ss. The grid is written through
  // matrix().
  if (!conn.exec(QStringLiteral("update arm_schedules set mode=:mode, max_disarm_time=:mdt, alarm_messages=:am, "
                                "long_arm_start=:las, long_arm_stop=:lae, matrix=:matrix, name=:name where id=:id"),
                 {{QStringLiteral("mode"), s.mode},
                  {QStringLiteral("mdt"), s.maxDisarmTime},
                  {QStringLiteral("am"), s.alarmMessages},
                  {QStringLiteral("las"), stamp(s.longArmStart).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                  {QStringLiteral("lae"), stamp(s.longArmStop).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                  {QStringLiteral("matrix"), s.matrix()},
                  {QStringLiteral("name"), s.name},
                  {QStringLiteral("id"), s.id}}))
    return TResult::Fail(QStringLiteral("SaveObjectSchedule"), conn.lastError());
  return {};
}

TResult DeleteObjectSchedule(TDBConnection& conn, qint64 id) {
  // Deletion only sets deleted=1, and ReadObjectSchedules leaves those rows out.
  if (!conn.exec(QStringLiteral("update arm_schedules set deleted=1 where id = :id"), {{QStringLiteral("id"), id}}))
    return TResult::Fail(QStringLiteral("DeleteObjectSchedule"), conn.lastError());
  return {};
}

TResult SetPartitionSchedule(TDBConnection& conn, int objectId, int partition, qint64 scheduleId) {
  // A partition is addressed by object id and partition number. No row count is checked, so a pair
  // that matches no row is not reported.
  if (!conn.exec(QStringLiteral("update razdel set schedule_id=:s where id_obj=:o and n=:n"),
                 {{QStringLiteral("s"), scheduleId}, {QStringLiteral("o"), objectId}, {QStringLiteral("n"), partition}}))
    return TResult::Fail(QStringLiteral("SetPartitionSchedule"), conn.lastError());
  return {};
}
