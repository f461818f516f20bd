/*
 * Handles incoming calls on a caller-ID modem station. work() loops while the port is present: it
 * checks the network, signals liveness, waits for RING and hands each ring to handleCall().
 * handleCall asks the modem for its call list, hangs up digital calls, looks the caller's number
 * up in the database and stores an event for it. Only a stored event leads to answer(), which
 * optionally takes the call for a while and then hangs up. The configured message number and the
 * answer switch are read from the station settings once, at construction.
 */
#include "gathex/serial/zorn.h"

#include <QDateTime>

#include "gathex/core/messageids.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/modemids.h"
#include "gathex/serial/modemlookups.h"
#include "gathex/serial/serialwait.h"
#include "shared/db/dbcodes.h"

namespace {
const QByteArray kOK = QByteArrayLiteral("OK");
// A match string used where a wait should simply run its full time.
const QByteArray kNever = QByteArrayLiteral("WAIT_MSEC");
}  // namespace

TZorn::TZorn(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TModemStationThread(settings, serverStop, parent) {
  m_message = m_settings.values.number(QStringLiteral("ContactID"), kDefaultCallMessage);
  m_connect = m_settings.values.checked(QStringLiteral("mConnect"));
}

void TZorn::work() {
  while (!Terminated()) {
    // A missing or lost port makes work() return instead of looping.
    if (!m_port || PortLost(*m_port)) return;
    if (!ensureNetwork()) {
      pause(m_timings.jobFailPauseMs);
      continue;
    }
    alive();
    QByteArray reply;
    // A wait that ends without RING just repeats the loop, so the network check and the liveness
    // signal run again about every ringWaitMs.
    if (!Wait_Data_New(stopSignal(), QByteArrayLiteral("RING"), {}, QByteArrayLiteral("ERROR"), log(), m_port.get(),
                       reply, m_timings.ringWaitMs))
      continue;
    handleCall();
  }
}

bool TZorn::writeEvent(int messageId, int objectId, const QString& phone) {
  // Without a database connection nothing is written and false is returned, which handleCall
  // treats as an event that was not stored.
  return m_db && MyWriteEventToDataBase(*m_db, log(), m_settings.comm.port, phone, QString(), messageId, objectId);
}

void TZorn::handleCall() {
  QByteArray reply;
  QString number;
  QString mode;
  const bool answered = wait_CommandResult_New(stopSignal(), QByteArrayLiteral("AT+CLCC"), kOK, {}, log(),
                                               m_port.get(), true, reply, m_timings.clccMs, QByteArrayLiteral("ERROR"),
                                               QByteArrayLiteral("NO CARRIER"));
  if (!answered) {
    log().WriteLine(QStringLiteral("Нет ответа на команду определения номера AT+CLCC"));
    writeEvent(kMsgCallFault, kServerObjectId, QString());
    return;
  }
  if (!ParseClcc(reply, &number, &mode)) {
    // The modem lists no call: it ended before we asked (a RING left over from it).
    log().WriteLine(QStringLiteral("Вызов уже завершен"));
    return;
  }
  log().WriteLine(QStringLiteral("Телефон: ") + number);
  log().WriteLine(QStringLiteral("Тип соединения: ") + mode);
  // Modes 1 and 9 are digital calls: they are recorded, hung up without being answered, and
  // recorded again as dropped.
  if (mode == QLatin1String("1") || mode == QLatin1String("9")) {
    log().WriteLine(mode == QLatin1String("1") ? QStringLiteral("Входящий вызов: Цифровой (v30)")
                                               : QStringLiteral("Входящий вызов: Цифровой (v100)"));
    writeEvent(kMsgDigitalCall, kServerObjectId, number);
    hangUp();
    writeEvent(kMsgDigitalCallDropped, kServerObjectId, number);
    return;
  }
  if (mode == QLatin1String("0")) {
    log().WriteLine(QStringLiteral("Входящий вызов: Аналоговый"));
    writeEvent(kMsgAnalogueCall, kServerObjectId, number);
  } else {
    log().WriteLine(QStringLiteral("Входящий вызов: тип не определен"));
    writeEvent(kMsgUnknownCall, kServerObjectId, number);
  }
  log().WriteLine(QStringLiteral("Ищем телефон в базе данных"));
  bool lookedUp = true;
  // objectId is -1 without a database. lookedUp false means the lookup itself failed, unlike a
  // number that is merely unknown (objectId not above 0).
  const int objectId = m_db ? GetIdOfPhone(*m_db, log(), number, &lookedUp) : -1;
  if (!m_db || !lookedUp) return;  // not answered: the object calls again
  bool stored = false;
  if (objectId > 0) {
    log().WriteLine(QStringLiteral("Входящий вызов с объекта из базы данных: ") + QString::number(objectId));
    // The configured message is used only when TestIdMes accepts it; otherwise -1 is passed on to
    // writeEvent.
    const int message = TestIdMes(*m_db, log(), m_message) ? m_message : -1;
    // A message in the ContactID range is split into tens and units (1201 would give 120 and 1),
    // built into a ContactID line and stored together with its converted line. Any other number is
    // stored as a plain event.
    if (message >= 1 && message <= kLastContactIdMessage) {
      const QString text = BuildContactIdText(objectId, message / 10, message % 10, 0, 0);
      stored = MyAddConactIDToDataBase(*m_db, log(), text, ContactIdToSurgardLine(text), 0, false,
                                       QDateTime::currentDateTime(), m_settings.comm.port, QString(), number);
    } else {
      stored = writeEvent(message, objectId, number);
    }
  } else {
    log().WriteLine(QStringLiteral("Входящий вызов с объекта отсутствующего в базе данных"));
    stored = writeEvent(kMsgUnknownCaller, kServerObjectId, number);
  }
  // Answering tells the caller it was heard: only once its event is stored.
  if (stored) answer();
  else log().WriteLine(QStringLiteral("Событие не записано, вызов не принят"));
}

void TZorn::answer() {
  // With m_connect off, the call is never taken, only hung up.
  if (m_connect) {
    QByteArray reply;
    // The ATA result is not checked: whatever comes back, the line is then held for onLineMs and
    // hung up.
    wait_CommandResult_New(stopSignal(), QByteArrayLiteral("ATA"), QByteArrayLiteral("CONNECT"), kOK, log(),
                           m_port.get(), true, reply, m_timings.answerMs);
    QByteArray during;
    Wait_Data_New(stopSignal(), kNever, {}, {}, log(), m_port.get(), during, m_timings.onLineMs);
  }
  hangUp();
}
