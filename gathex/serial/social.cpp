/*
 * Runs the caller-number station's receive loop. Bytes from the receiver are gathered until a DC4
 * ends a Sur-Gard line, and each line goes to handle. The receiver is acknowledged only when
 * handle returns true. handle matches the caller's number to an object through the database and
 * stores the configured message for it.
 */
#include "gathex/serial/social.h"

#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/modemids.h"
#include "gathex/serial/modemlookups.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "gathex/serial/surgardline.h"
#include "gathex/serial/surgardlink.h"
#include "shared/db/dbcodes.h"

TSocialThread::TSocialThread(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TComStationThread(settings, serverStop, parent) {
  // The message code stored for every call comes from the panel's "ContactID" value, or
  // kDefaultCallMessage when it is not set.
  m_message = m_settings.values.number(QStringLiteral("ContactID"), kDefaultCallMessage);
}

void TSocialThread::work() {
  QByteArray pending;
  while (!Terminated()) {
    if (!m_port || PortLost(*m_port)) return;
    log().WriteLine(QStringLiteral("BEGIN: Ждем 32 секунды посылку от DSC Surgard"));
    QByteArray data;
    Wait_Data_New(stopSignal(), QByteArray(1, kSurgardDC4), {}, {}, log(), m_port.get(), data, m_waitMs);
    if (!data.isEmpty()) log().WriteLine(VisibleText(data));
    log().WriteLine(QStringLiteral("END: Ждем 32 секунды посылку от DSC Surgard"));
    pending += data;
    // Bounded: a receiver that never ends a line cannot fill the memory.
    if (pending.size() > 4096 && !pending.contains(kSurgardDC4)) pending.clear();
    int end = pending.indexOf(kSurgardDC4);
    while (end >= 0) {
      QByteArray line = pending.left(end);
      // The line leaves pending whether or not it is handled, so an unacknowledged line is not
      // handled again from this buffer.
      pending.remove(0, end + 1);
      while (line.startsWith(kSurgardACK)) line.remove(0, 1);
      if (handle(line)) {
        SurgardAcknowledge(m_port.get(), log());
        alive();
      } else {
        log().WriteLine(QStringLiteral("Событие не записано, подтверждение не отправлено: ") + VisibleText(line));
      }
      end = pending.indexOf(kSurgardDC4);
    }
    pause(50);
  }
}

bool TSocialThread::handle(const QByteArray& line) {
  // The parser is given the line with its DC4 put back. Lines of any other kind count as handled
  // and are acknowledged.
  const TSurgardReceived r = ParseSurgardReceived(line + kSurgardDC4);
  if (r.kind != SurgardLineKind::Caller) return true;  // not a caller line: dropped
  const QString number = r.caller;
  log().WriteLine(QStringLiteral("Ищем телефон в базе данных"));
  bool lookedUp = true;
  const int objectId = m_db ? GetIdOfPhone(*m_db, log(), number, &lookedUp) : -1;
  // Without a session, or when the look-up itself fails, the line stays unacknowledged. A number
  // that is not found still gives an event, stored with kNoObjectId.
  if (!m_db || !lookedUp) return false;
  if (objectId > 0)
    log().WriteLine(QStringLiteral("Входящий вызов с объекта из базы данных (") + number + QStringLiteral("): ") +
                    QString::number(objectId));
  else
    log().WriteLine(QStringLiteral("Входящий вызов с объекта отсутствующего в базе данных (") + number +
                    QLatin1Char(')'));
  return MyWriteEventToDataBase(*m_db, log(), m_settings.comm.port, number, QString(), m_message,
                                objectId > 0 ? objectId : kNoObjectId);
}
