/*
 * Receives Contact ID messages from object devices over a modem data connection. work waits for
 * RING, and handleCall answers the call. For a GSM modem, handleCall first reads the caller number
 * and call mode with AT+CLCC and hangs up analogue calls. messageLoop reads each message ending in
 * "<<<" and checks it with CheckDigitalMessage. A good message is written through the intake, and
 * ">>>" is sent only after that write succeeds. In wired mode (cbRgMod) the network check and
 * AT+CLCC are skipped, and the port opens with software flow control, retried every second. More
 * than kDigitalFaultLimit bad messages in one call end it with the call-fault event.
 */
#include "gathex/serial/digitalademco.h"

#include <exception>

#include "gathex/core/messageids.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/clcc.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/db/dbcodes.h"

namespace {

const QByteArray kOK = QByteArrayLiteral("OK");
constexpr int kWiredOpenRetryMs = 1000;
constexpr int kDigitalTextLength = 16;
// Messages that are not Contact ID are stored as this event of the server object.
constexpr int kNotContactIdEvent = 459;

// "A" is not in the accepted set, so it is replaced like any other character: "12A4" becomes
// "1204".
bool allowedChar(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('B') && c <= QLatin1Char('F'));
}

// The real date the intake is given for these messages: the devices send none.
QDateTime digitalRealDate() { return QDateTime(QDate(2007, 1, 1), QTime(0, 0)); }

}  // namespace

// The length is kept, since each character is replaced in place.
QString CleanDigitalMessage(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (!allowedChar(c)) c = QLatin1Char('0');
  return out;
}

TDigitalMessage CheckDigitalMessage(const QByteArray& reply) {
  TDigitalMessage m;
  // Only the first "<<<" matters. With a reply "AT…1234567890123456<<<", the body ends just before
  // "<<<" and its last 16 characters are checked.
  const int end = reply.indexOf(kDigitalMessageEnd);
  const QByteArray body = end >= 0 ? reply.left(end) : reply;
  const QString raw = QString::fromLatin1(body.right(kDigitalTextLength));
  // Fewer than 16 characters leaves the result as Short, with the raw text kept for logging.
  if (raw.size() < kDigitalTextLength) {
    m.text = raw;
    return m;
  }
  m.text = CleanDigitalMessage(raw);
  // The checksum of the first 15 characters is compared with the 16th character, after cleaning.
  m.computed = ContactIdChecksum(m.text.left(15));
  m.received = m.text.at(15);
  if (m.computed != m.received) {
    m.result = TDigitalMessage::BadChecksum;
    return m;
  }
  m.result = TDigitalMessage::Good;
  // Characters 5 and 6 equal to "18" mark a Contact ID message, which is passed on as it is.
  // Anything else becomes event 459 of the server object.
  m.contactId = m.text.mid(4, 2) == QLatin1String("18")
                    ? m.text
                    : BuildContactIdText(kServerObjectId, kNotContactIdEvent, 1, 0, 0);
  return m;
}

TDigitalAdemco::TDigitalAdemco(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TModemStationThread(settings, serverStop, parent) {
  m_wired = m_settings.values.checked(QStringLiteral("cbRgMod"));
}

bool TDigitalAdemco::openPort() {
  // A GSM modem opens through the base class. A wired modem uses the loop below, which returns
  // false only when the thread is terminated.
  if (!m_wired) return TModemStationThread::openPort();
  while (!Terminated()) {
    if (OpenComport(m_port, m_settings.comm.port, m_settings.comm.speed, QSerialPort::SoftwareControl, log(),
                    m_settings.comm.dataBits, m_settings.comm.stopBits, m_settings.comm.parity))
      return true;
    pause(kWiredOpenRetryMs);
  }
  return false;
}

int TDigitalAdemco::checkNetwork() {
  // A wired modem has no network registration to ask for.
  return m_wired ? NetRegistered : TModemStationThread::checkNetwork();
}

bool TDigitalAdemco::writeEvent(int messageId, const QString& phone) {
  // Without a database this returns false and writes nothing.
  return m_db && MyWriteEventToDataBase(*m_db, log(), m_settings.comm.port, phone, QString(), messageId,
                                        kServerObjectId);
}

void TDigitalAdemco::work() {
  try {
    while (!Terminated()) {
      // A lost port ends work.
      if (!m_port || PortLost(*m_port)) return;
      // Without the network, the thread waits jobFailPauseMs and checks again before listening for
      // a ring.
      if (!ensureNetwork()) {
        pause(m_timings.jobFailPauseMs);
        continue;
      }
      alive();
      QByteArray reply;
      // A timeout with no RING just starts the next pass.
      const bool ring = Wait_Data_New(stopSignal(), QByteArrayLiteral("RING"), {}, QByteArrayLiteral("ERROR"), log(),
                                      m_port.get(), reply, m_timings.ringWaitMs);
      if (!reply.isEmpty()) log().WriteLine(VisibleText(reply));
      if (!ring) continue;
      handleCall();
    }
  } catch (const std::exception& e) {
    log().WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), QStringLiteral("DigitalAdemco 1"));
  }
}

void TDigitalAdemco::handleCall() {
  QString number;
  if (!m_wired) {
    QByteArray reply;
    // If AT+CLCC gets no OK, the call-fault event is written and the call is hung up without being
    // answered.
    const bool listed = wait_CommandResult_New(stopSignal(), QByteArrayLiteral("AT+CLCC"), kOK, {}, log(),
                                               m_port.get(), true, reply, m_timings.clccMs, QByteArrayLiteral("ERROR"),
                                               QByteArrayLiteral("NO CARRIER"));
    if (!listed) {
      writeEvent(kMsgCallFault, QString());
      hangUp();
      return;
    }
    QString mode;
    if (!ParseClcc(reply, &number, &mode)) {
      // The call ended before we asked: a RING left over from it.
      log().WriteLine(QStringLiteral("Вызов уже завершен"));
      return;
    }
    log().WriteLine(QStringLiteral("Телефон: ") + number);
    log().WriteLine(QStringLiteral("Тип соединения: ") + mode);
    // Mode 0 is an analogue call. It is hung up without answering, and two events are written, one
    // for the call and one for dropping it.
    if (mode == QLatin1String("0")) {
      log().WriteLine(QStringLiteral("Входящий вызов: Аналоговый"));
      writeEvent(kMsgAnalogueCall, number);
      hangUp();
      log().WriteLine(QStringLiteral("ВНИМАНИЕ: Отменили аналоговое соединение без поднятия трубки"));
      writeEvent(kMsgAnalogueCallDropped, number);
      return;
    }
    // Modes 1 and 9 both give the digital-call event. Any other mode gives the unknown-call event,
    // but that call is still answered.
    if (mode == QLatin1String("1")) {
      log().WriteLine(QStringLiteral("Входящий вызов: Цифровой (v30)"));
      writeEvent(kMsgDigitalCall, number);
    } else if (mode == QLatin1String("9")) {
      log().WriteLine(QStringLiteral("Входящий вызов: Цифровой (v100)"));
      writeEvent(kMsgDigitalCall, number);
    } else {
      log().WriteLine(QStringLiteral("Входящий вызов: тип не определен"));
      writeEvent(kMsgUnknownCall, number);
    }
  }
  // A wired modem comes straight here, with an empty caller number.
  QByteArray reply;
  // The call is answered with ATA. If CONNECT or CONNECT 9600 does not arrive within m_connectMs,
  // the modem's reply is logged and the line is hung up.
  const bool connected = wait_CommandResult_New(
      stopSignal(), QByteArrayLiteral("ATA"), QByteArrayLiteral("CONNECT"), QByteArrayLiteral("CONNECT 9600"), log(),
      m_port.get(), true, reply, m_connectMs, kOK, QByteArrayLiteral("EERROR"), QByteArrayLiteral("ERROR"),
      QByteArrayLiteral("NO CARRIER"));
  if (!connected) {
    log().WriteLine(VisibleText(reply));
    hangUp();
    return;
  }
  messageLoop(number);
}

void TDigitalAdemco::messageLoop(const QString& phone) {
  log().WriteLine(QStringLiteral("{ BEGIN: Цикл после ATA } Установлено модемное соединение"));
  int faults = 0;
  QByteArray reply;
  bool carrierLost = false;
  // With a limit of 4, four faults let the loop go on. The fifth makes faults 5, which ends the
  // loop and writes the call-fault event.
  while (faults <= kDigitalFaultLimit && !Terminated()) {
    reply.clear();
    const bool got = Wait_Data_New(stopSignal(), kDigitalMessageEnd, {}, QByteArrayLiteral("NO CARRIER"), log(),
                                   m_port.get(), reply, m_messageMs, QByteArrayLiteral("EEERROR"),
                                   QByteArrayLiteral("EERROR"), QByteArrayLiteral("ERROR"));
    // If no "<<<" arrives in time, the loop ends. The carrier counts as lost only when the reply
    // contains NO CARRIER.
    if (!got) {
      carrierLost = reply.contains("NO CARRIER");
      break;
    }
    const TDigitalMessage m = CheckDigitalMessage(reply);
    if (m.result == TDigitalMessage::Short) {
      log().WriteLine(QStringLiteral("Получена ошибочная по длине строка: ") + VisibleText(m.text.toLatin1()));
      ++faults;
      continue;
    }
    log().WriteLine(QStringLiteral("Получена строка из 16 символов: ") + m.text);
    if (m.result == TDigitalMessage::BadChecksum) {
      log().WriteLine(QStringLiteral("Ошибка в контрольной сумме: ") + m.computed + QStringLiteral("<>") + m.received);
      ++faults;
      continue;
    }
    log().WriteLine(QStringLiteral("Верная контрольная сумма: ") + m.computed + QLatin1Char('=') + m.received);
    // The device is told "stored" only once the event's transaction has committed.
    const bool stored = m_db && MyAddConactIDToDataBase(*m_db, log(), m.contactId, ContactIdToSurgardLine(m.contactId),
                                                        0, false, digitalRealDate(), m_settings.comm.port, QString(),
                                                        phone);
    // A failed write counts as a fault, and the device gets no ">>>", so it is not told the
    // message was stored.
    if (!stored) {
      log().WriteLine(QStringLiteral("Событие не записано, подтверждение не отправлено"));
      ++faults;
      continue;
    }
    // The acknowledgement gets up to 1000 ms to be written, and its outcome is not checked.
    m_port->write(kDigitalAck);
    m_port->waitForBytesWritten(1000);
    alive();
  }
  // After the loop, reply holds whatever ended it, such as a NO CARRIER line or a partial message.
  log().WriteLine(VisibleText(reply));
  if (faults > kDigitalFaultLimit) writeEvent(kMsgCallFault, phone);
  log().WriteLine(QStringLiteral("{ END: Цикл после ATA }"));
  // The argument is false when the device already dropped the carrier.
  hangUp(!carrierLost);
}
