/*
 * Finds objects (id_obs 1, id_avt 1) whose last message time d5 is older than the autotest period
 * and, for each one, takes it out of test control, stores Contact ID event 307 with its Surgard
 * line, and passes the id to the caller's marker. AutotestObjectText formats the ids in the log
 * lines. A failed store for one object is logged and the rest are still handled.
 */
#include "gathex/periodic/autotest.h"

#include <QList>
#include <QPair>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbcodes.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

QString AutotestObjectText(int objectId) {
  // Above the last decimal account, the id is offset by kHexAccountBase and shown as four
  // upper-case hex digits.
  if (objectId > kLastDecimalAccount)
    return QStringLiteral("%1 (0x%2)")
        .arg(objectId)
        .arg(QString::number(objectId - kHexAccountBase, 16).toUpper().rightJustified(4, QLatin1Char('0')));
  // The decimal digits are repeated after "0x", so 42 shows as "42 (0x42)".
  return QStringLiteral("%1 (0x%1)").arg(objectId);
}

bool MyTestAutoTest(TDBConnection& conn, TLogger& log, int periodMinutes, const QDateTime& now,
                    const std::function<void(int objectId)>& markObject) {
  log.WriteLine(QStringLiteral("BEGIN: MyTestAutoTest - Контроль последнего автотеста"));
  // For example, a period of 1440 minutes puts the control time exactly one day before now.
  const QDateTime t = now.addSecs(-60LL * periodMinutes);
  log.WriteLine(QStringLiteral("время контроля: ") + LogStampText(t));
  TIterator it;
  if (!conn.open(QStringLiteral("select id,obj from obj where (id_obs=1)and(id_avt=1)and(d5<:testDate)"),
                 {{QStringLiteral("testDate"), t}}, &it)) {
    WriteRoutineError(log, QStringLiteral("MyTestAutoTest"), conn.lastError());
    return false;
  }
  // All rows are read before any object is changed, so the writes below never run while the query
  // is being iterated.
  QList<QPair<int, QString>> objects;
  while (it.next())
    objects.append({it.getInt(QStringLiteral("id")), it.getString(QStringLiteral("obj"))});
  bool ok = true;
  for (const auto& [id, name] : objects) {
    log.WriteLine(QStringLiteral("-->ID объекта: ") + AutotestObjectText(id) +
                  QStringLiteral(" | ") + name);
    MyUpdateObjectToControl(conn, log, id, false);
    const QString text = BuildContactIdText(id, 307, 1, 0, 0);
    if (!MyAddConactIDToDataBase(conn, log, text, ContactIdToSurgardLine(text), 0, false, now)) {
      WriteRoutineError(log, QStringLiteral("MyTestAutoTest"), conn.lastError());
      ok = false;
      // The object is not marked and the result becomes false, but the remaining objects are still
      // handled.
      continue;
    }
    // The marker may be empty; it then does nothing.
    if (markObject) markObject(id);
  }
  log.WriteLine(QStringLiteral("END: MyTestAutoTest"));
  return ok;
}
