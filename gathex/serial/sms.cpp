/*
 * Runs the outgoing SMS station loop. An initial network check is reported at once, and then each
 * round checks the port, the global sending switch and the network before fetching one queued
 * message and handing it to send(). send() may rewrite the text and drops a message that can never
 * go out. It then sets the modem's storage and PDU mode and goes through the AT+CMGS prompt and
 * PDU exchange. The row is marked sent only after the modem returns a message reference with OK,
 * and the pause after each round depends on the outcome.
 */
#include "gathex/serial/sms.h"

#include "gathex/intake/intakesms.h"
#include "gathex/serial/modemids.h"
#include "gathex/serial/modemlookups.h"
#include "gathex/serial/serialwait.h"
#include "shared/db/dbconnection.h"

std::atomic<bool> SmsSendingEnabled{true};

namespace {
const QByteArray kOK = QByteArrayLiteral("OK");
// Ctrl-Z ends the PDU after the AT+CMGS prompt; ESC abandons a pending prompt.
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
}  // namespace

TSMS::TSMS(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TModemStationThread(settings, serverStop, parent) {
  m_options.objectName = m_settings.values.checked(QStringLiteral("cbSMSObjName"));
  m_options.userName = m_settings.values.checked(QStringLiteral("cbSMSUserName"));
  m_options.timestamp = m_settings.values.checked(QStringLiteral("cbSMSTimestamp"));
}

void TSMS::work() {
  const TModemTimings& t = m_timings;
  // One check at start, so that the supervision knows the modem's state at once.
  const int state = checkNetwork();
  if (state == NetRegistered) gsmRegistered();
  else if (state == NetNotRegistered) gsmNotRegistered();
  while (!Terminated()) {
    if (!m_port || PortLost(*m_port)) return;  // the skeleton reopens the port
    if (!SmsSendingEnabled.load()) {
      // While sending is switched off, the station still reports alive and logs the state once per
      // smsOffPauseMs.
      alive();
      log().WriteLine(QStringLiteral("Отправка SMS отключена в настройках!"));
      pause(t.smsOffPauseMs);
      continue;
    }
    if (!ensureNetwork()) {
      pause(t.jobFailPauseMs);
      continue;
    }
    alive();
    TSmsToSend sms;
    // With no database or nothing queued, it waits smsIdlePauseMs before asking again.
    if (!m_db || !MyGetSMSToSend(*m_db, log(), &sms)) {
      pause(t.smsIdlePauseMs);
      continue;
    }
    // A confirmed send waits smsSentPauseMs; a failed one waits the longer-purpose jobFailPauseMs
    // shared with network failures.
    pause(send(sms) ? t.smsSentPauseMs : t.jobFailPauseMs);
  }
}

void TSMS::dropUnsendable(int id, const QString& why) {
  log().WriteErrorFrom(why, QStringLiteral("TSMS"));
  // The row is set to kSmsUnsendable instead of being deleted. A failed update is only logged.
  if (!m_db->exec(QStringLiteral("update smsout set id_send=:state where id=:id_sms"),
                  {{QStringLiteral("state"), kSmsUnsendable}, {QStringLiteral("id_sms"), id}}))
    WriteRoutineError(log(), QStringLiteral("TSMS"), m_db->lastError());
}

bool TSMS::send(const TSmsToSend& sms) {
  const TModemTimings& t = m_timings;
  log().WriteLine(QString::asprintf("Получили SMS для отравки: id=%d, текст: \"%s\" (номер телефона: %s)", sms.id,
                                    qUtf8Printable(sms.text), qUtf8Printable(sms.phone)));
  QString text = sms.text;
  // The options are applied to a copy of the text. A database lookup runs only for an option that
  // needs it, and the responsible person is looked up only when the zone is known (>= 0).
  if (m_options.any()) {
    const QString name = m_options.objectName ? ObjectName(*m_db, log(), sms.objectId) : QString();
    const QString person =
        m_options.userName && sms.zone >= 0 ? ResponsiblePerson(*m_db, log(), sms.zone, sms.objectId) : QString();
    text = ApplySmsTextOptions(sms.text, m_options, name, sms.zone, person, sms.alarmTime);
    log().WriteLine(text != sms.text ? QStringLiteral("SMS преобразовано в \"") + text + QLatin1Char('"')
                                     : QStringLiteral("SMS не преобразовано"));
  }
  // A blank number is caught after the text is built and removes the message from the queue
  // instead of failing each round.
  if (sms.phone.trimmed().isEmpty()) {
    dropUnsendable(sms.id, QStringLiteral("Не задан номер телефона для отправки SMS"));
    return false;
  }
  QString pdu;
  if (!MakeSMS(sms.phone, text, &pdu, log())) {
    dropUnsendable(sms.id, QStringLiteral("Ошибка при подготовке SMS к отправке"));
    return false;
  }
  QSerialPort* port = m_port.get();
  QByteArray reply;
  // These setup commands are not checked: each waits up to smsCommandMs for OK or ERROR, and the
  // next one follows either way, with reply reused and cleared by every call.
  for (const QByteArray& cmd : {QByteArrayLiteral("AT+CPMS=\"SM\""), QByteArrayLiteral("AT+CMGF=0"),
                                QByteArrayLiteral("AT+CSCA?"), QByteArrayLiteral("AT+CMGD=1")})
    wait_CommandResult_New(stopSignal(), cmd, kOK, {}, log(), port, true, reply, t.smsCommandMs,
                           QByteArrayLiteral("ERROR"));
  // The command line ends with a bare CR and is sent with appendCrLf false; success is the modem's
  // ">" prompt within smsPromptMs.
  const QByteArray cmgs = "AT+CMGS=" + QByteArray::number(SmsTpduLength(pdu)) + "\r";
  if (!wait_CommandResult_New(stopSignal(), cmgs, QByteArrayLiteral(">"), {}, log(), port, false, reply,
                              t.smsPromptMs, QByteArrayLiteral("ERROR"))) {
    WriteBlock(*port, QByteArray(1, kEsc));  // a late prompt must not swallow the next command
    log().WriteErrorFrom(QStringLiteral("Ошибка при записи PDU в память модема"), QStringLiteral("TSMS"));
    return false;
  }
  // Only a message reference followed by "OK" is the modem's confirmation.
  const bool okSeen = wait_CommandResult_New(stopSignal(), pdu.toLatin1() + kCtrlZ, kOK, {}, log(), port, true, reply,
                                             t.smsSendMs, QByteArrayLiteral("ERROR"));
  if (!okSeen || !reply.contains("+CMGS:")) {
    WriteBlock(*port, QByteArray(1, kEsc));
    log().WriteErrorFrom(QStringLiteral("Ошибка при отправке SMS из памяти модема"), QStringLiteral("TSMS"));
    return false;
  }
  log().WriteLine(QStringLiteral("SMS успешно отправлено"));
  // Once the modem has confirmed, true is returned even if the row could not be marked; the error
  // line records the id so the duplicate risk can be traced.
  if (!MyUpdateSMS(*m_db, log(), sms.id))
    log().WriteErrorFrom(QStringLiteral("SMS отправлено, но не помечено как отправленное (id=") +
                             QString::number(sms.id) + QLatin1Char(')'),
                         QStringLiteral("TSMS"));
  return true;
}
