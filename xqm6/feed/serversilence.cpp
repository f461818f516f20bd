/*
 * Reads the receiving server's last heartbeat time from the service row and turns the silence
 * since then into a warning text. CheckServerHeartbeat queries the database, measures the gap
 * against the caller's server time and passes it to ServerSilenceWarning, which stays empty unless
 * a positive timeout is exceeded.
 */
#include "xqm6/feed/serversilence.h"

#include "shared/db/dbconnection.h"

QString ServerSilenceWarning(int serverTimeOut, qint64 silentSeconds) {
  // A timeout of 0 or less turns the warning off; with a timeout of 60, a silence of exactly 60 s
  // is still quiet and 61 s warns.
  if (serverTimeOut > 0 && serverTimeOut < silentSeconds)
    return QStringLiteral("Нет связи с сервером ") + QString::number(silentSeconds) +
           QStringLiteral(" секунд!") + QStringLiteral("\r\n") + QStringLiteral("Перезагрузите компьютер!");
  return {};
}

TServerCheck CheckServerHeartbeat(TDBConnection& conn, const QDateTime& serverNow, int serverTimeOut) {
  TServerCheck out;
  TIterator it;
  if (!conn.open(QStringLiteral("select d1 from obj where id=9999;"), {}, &it)) {
    out.dbError = true;
    out.error = conn.lastError();
    out.warning = QStringLiteral("Нет связи с базой данных!\r\nПерезагрузите компьютер!\r\n\r\n") + out.error;
    return out;
  }
  // Without a row, the heartbeat counts as now, so silence is 0 and no warning follows.
  const QDateTime beat = it.next() ? it.getDateTime(QStringLiteral("d1"), serverNow) : serverNow;
  out.silentSeconds = beat.secsTo(serverNow);
  out.warning = ServerSilenceWarning(serverTimeOut, out.silentSeconds);
  return out;
}
