#pragma once
#include <QDateTime>
#include <QString>

class TDBConnection;

// The console's watch over the receiving server's heartbeat (object 9999, column d1).
struct TServerCheck {
  bool dbError = false;   // the database could not be read
  QString error;
  qint64 silentSeconds = 0;
  QString warning;        // the text to show, empty when all is well
};

// serverNow is the server's present time (local time plus the clock offset measured at login).
// A missing service row gives no warning.
TServerCheck CheckServerHeartbeat(TDBConnection& conn, const QDateTime& serverNow, int serverTimeOut);

// "Нет связи с сервером N секунд!\r\nПерезагрузите компьютер!" when 0 < timeout < silence.
QString ServerSilenceWarning(int serverTimeOut, qint64 silentSeconds);
