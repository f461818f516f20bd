/*
 * Forwards rows of the sgn table to another program as Sur-Gard receiver lines. On each pass, work
 * reads the oldest row with id_pr 1 and non-empty str1 and str2. It formats the row with
 * SurgardLineForPort and sends it with SurgardSendLine, and markRow then changes its id_pr so the
 * row is not read again. When no row is waiting, a heartbeat goes out once more than 29 s have
 * passed. The statistics go to the log every 11 s. All timing goes through m_clock, which setClock
 * can replace.
 */
#include "gathex/serial/databasetosurgard.h"

#include <QDateTime>

#include "gathex/serial/surgardline.h"
#include "gathex/serial/surgardlink.h"
#include "shared/db/dbcodes.h"

namespace {
// Only one row comes back, the lowest id among rows with id_pr 1 whose str1 and str2 are both
// present and non-empty.
const QString kNextEventSql = QStringLiteral(
    "select id,str2,str1,comn from sgn where (id_pr=1)and ( OCTET_LENGTH(str2) > 0 ) and(not "
    "(str2 is null))and ( OCTET_LENGTH(str1) > 0 ) and(not (str1 is null)) order by id limit 1");
const QString kMarkSql = QStringLiteral("update sgn set id_pr=:id_pr where id=:id");
// The test uses a strict greater-than. With the 1000 ms idle pause, the heartbeat therefore goes
// out about every 30 s.
constexpr qint64 kHeartbeatAfterMs = 29000;  // more than 29 s since the last one
constexpr qint64 kStatisticsEveryMs = 11000;
}  // namespace

TDataBaseToSurgard::TDataBaseToSurgard(const TStationSettings& settings, const TStopSignal* serverStop,
                                       QObject* parent)
    : TComStationThread(settings, serverStop, parent) {
  // TimeOutSend is the pause after each successful send. A negative value falls back to 1000,
  // while 0 is kept and means no pause.
  m_pauseMs = settings.values.number(QStringLiteral("TimeOutSend"), 1000);
  if (m_pauseMs < 0) m_pauseMs = 1000;
  // When the cbResetAlarm key is absent, sent rows are marked reset.
  m_resetAlarms = settings.values.contains(QStringLiteral("cbResetAlarm"))
                      ? settings.values.checked(QStringLiteral("cbResetAlarm"))
                      : true;
  m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool TDataBaseToSurgard::markRow(qint64 id) {
  // With cbResetAlarm, rows are marked reset; without it, they are marked forwarded-unhandled.
  const int mark = m_resetAlarms ? kEventReset : kEventForwardedUnhandled;
  // A failed update is only logged, and work does not look at the result.
  if (m_db->exec(kMarkSql, {{QStringLiteral("id_pr"), mark}, {QStringLiteral("id"), id}})) return true;
  log().WriteErrorFrom(m_db->lastError(), QStringLiteral("TDataBaseToSurgard"));
  return false;
}

void TDataBaseToSurgard::statistics(bool force) {
  const qint64 now = m_clock();
  // Without force, a call within 11000 ms of the last report does nothing. If the last report was
  // at 100000, a call at 110999 is skipped and a call at 111000 logs.
  if (!force && now - m_lastStatistics < kStatisticsEveryMs) return;
  m_lastStatistics = now;
  log().WriteLine(QStringLiteral("Количество успешных посылок: ") + QString::number(m_successes));
  log().WriteLine(QStringLiteral("Количество ошибок: ") + QString::number(m_errors));
}

void TDataBaseToSurgard::work() {
  // Both timestamps start when work starts, so the first heartbeat cannot come sooner than 29 s
  // after that.
  m_lastHeartbeat = m_clock();
  m_lastStatistics = m_clock();
  while (!Terminated()) {
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           className());
      return;
    }
    TIterator row;
    // After a failed query the pass still reports statistics but is not counted in m_passes.
    if (!m_db->open(kNextEventSql, {}, &row)) {
      log().WriteErrorFrom(m_db->lastError(), className());
      // The session reconnects by itself at the next statement; do not hammer a server that is down.
      pause(1000);
      statistics(false);
      continue;
    }
    // A row counts only if it exists, its id is non-zero and its str2 is non-empty.
    const bool have = row.next() && row.getInt64(QStringLiteral("id")) != 0 &&
                      !row.getString(QStringLiteral("str2")).isEmpty();
    if (have) {
      const qint64 id = row.getInt64(QStringLiteral("id"));
      const QString stored = row.getString(QStringLiteral("str2"));
      const QString line = SurgardLineForPort(stored, row.getString(QStringLiteral("comn")));
      // Only a line of exactly 20 characters is sent.
      if (line.size() == 20) {
        // A failed send leaves the row unmarked and adds no pause, so the next pass picks the same
        // row up again at once.
        if (SurgardSendLine(m_port.get(), log(), line, true)) {
          ++m_successes;
          markRow(id);
          alive();
          pause(m_pauseMs);
        } else {
          ++m_errors;
        }
      } else {
        log().WriteLine(QStringLiteral("Неверный формат события: [%1] cid=[%2]")
                            .arg(line, row.getString(QStringLiteral("str1"))));
        // A badly formed row is marked anyway, so it leaves the queue instead of blocking the rows
        // behind it. It is still counted as an error.
        markRow(id);
        alive();
        ++m_errors;
      }
    } else {
      if (m_clock() - m_lastHeartbeat > kHeartbeatAfterMs) {
        if (SurgardSendLine(m_port.get(), log(), kSurgardHeartbeat, true)) {
          ++m_successes;
          alive();
        } else {
          ++m_errors;
        }
        // The time is reset whether or not the heartbeat was confirmed, so a failed heartbeat is
        // retried only after another 29 s.
        m_lastHeartbeat = m_clock();
      }
      pause(1000);
    }
    statistics(false);
    ++m_passes;
  }
}
