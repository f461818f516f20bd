/*
 * Runs a Sur-Gard receiver station. work() reads one block per round from the serial port, and
 * handle() classifies it with ParseSurgardReceived and decides, kind by kind, whether to store it,
 * acknowledge it and mark the station alive. store() hands events to the process's shared batch
 * writer while that writer runs; otherwise it writes them directly through the station's database
 * connection. The current caller number is kept under m_callerLock because callerNumber() is
 * public, and store() reads it for every event.
 */
#include "gathex/serial/surgard.h"

#include "gathex/health/metrics.h"

#include <QDate>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/core/messageids.h"
#include "gathex/intake/intake.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "gathex/serial/surgardline.h"
#include "gathex/serial/surgardlink.h"

namespace {
// The fixed real date the receiver channels hand to the intake.
const QDateTime kReceiverRealDate(QDate(2007, 1, 1), QTime(0, 0));
}  // namespace

QString TSurgard::callerNumber() const {
  std::lock_guard lock(m_callerLock);
  return m_caller;
}

void TSurgard::work() {
  while (!Terminated()) {
    // A missing or lost port ends work() at once, before anything is read.
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           QStringLiteral("Surgard"));
      return;
    }
    log().WriteLine(QStringLiteral("BEGIN: Ждем 32 секунды посылку от DSC Surgard"));
    QByteArray data;
    // Waits up to 32000 ms for a block ending in DC4. ParseSurgardReceived treats anything that
    // does not end in DC4, including an empty block after a timeout, as NoLine, so the loop simply
    // starts the next round.
    Wait_Data_New(QByteArray(1, kSurgardDC4), {}, QByteArrayLiteral("ERROR"), log(), m_port.get(),
                  data, 32000);
    if (!data.isEmpty()) log().WriteLine(VisibleText(data) + QStringLiteral("\r\n"));
    log().WriteLine(QStringLiteral("END: Ждем 32 секунды посылку от DSC Surgard"));
    handle(data);
    // pause() returns false once the stop signal is raised, and the loop condition then ends
    // work() through Terminated().
    pause(50);
  }
}

// True only when the event reached storage: Committed from the shared writer, or the result of the
// direct insert. Without either a writer or a database it returns false, so the line is not
// acknowledged.
bool TSurgard::store(const QString& contactId, const QString& raw) {
  const GxMetrics::TChannelScope channel(GxMetrics::Channel::Serial);
  // Through the server's shared writer when it runs one (acknowledged after its commit as well).
  if (TEventBatchWriter* writer = ProcessEventWriter(); writer && !writer->stopped()) {
    TBatchEvent e;
    e.contactId = contactId;
    e.rawLine = raw;
    e.receiverLine = true;
    e.realDate = kReceiverRealDate;
    // The port name goes into the comment and the last caller number into the phone, the same as
    // on the direct path below.
    e.comment = m_settings.comm.port;
    e.phone = callerNumber();
    e.log = &log();
    return writer->store(std::move(e)) == TBatchOutcome::Committed;
  }
  if (!m_db) return false;
  return MyAddConactIDToDataBase(*m_db, log(), contactId, raw, 0, true, kReceiverRealDate,
                                 m_settings.comm.port, QString(), callerNumber());
}

void TSurgard::handle(const QByteArray& data) {
  const TSurgardReceived r = ParseSurgardReceived(data);
  // The caller is updated before anything is stored. A ContactId line with comma fields therefore
  // sets its caller before store() reads callerNumber(). A caller line replaces the number even
  // when its own event fails to write.
  if (r.callerGiven) {
    std::lock_guard lock(m_callerLock);
    m_caller = r.caller;
  }
  switch (r.kind) {
    case SurgardLineKind::NoLine:
    case SurgardLineKind::WrongLength:
      return;  // not acknowledged
    case SurgardLineKind::Caller:
      // Acknowledged only once its row is committed; otherwise the receiver repeats it.
      if (m_db && MyWriteEventToDataBase(*m_db, log(), m_settings.comm.port, r.caller, QString(),
                                         kMsgCallerNumber, kServerObjectId))
        SurgardAcknowledge(m_port.get(), log());
      else
        log().WriteLine(QStringLiteral("Событие не записано, подтверждение не отправлено: ") + r.line);
      return;
    case SurgardLineKind::Status:
      // Status lines are acknowledged but neither stored nor counted as a sign of life.
      SurgardAcknowledge(m_port.get(), log());
      return;
    default:
      break;
  }
  // The ContactId case logs this line itself inside its branch, so it is left out here to avoid
  // logging it twice.
  if (r.kind != SurgardLineKind::ContactId)
    log().WriteLine(QStringLiteral("Получили строку корректной длинны: ") + VisibleText(r.line));
  switch (r.kind) {
    case SurgardLineKind::FourTwo:
      log().WriteLine(QStringLiteral("Протокол 4+2"));
      log().WriteLine(QStringLiteral("4+2 / StrContactID: ") + r.contactId);
      // A 4+2 event counts as a sign of life only once it is stored. An unstored line gets no ACK,
      // so the receiver sends it again.
      if (store(r.contactId, r.raw)) {
        SurgardAcknowledge(m_port.get(), log());
        alive();
      }
      return;
    case SurgardLineKind::FourTwoUnknown:
      log().WriteLine(QStringLiteral("Протокол 4+2"));
      log().WriteLine(QStringLiteral("4+2 / StrContactID: "));
      log().WriteLine(QStringLiteral("4+2: StrContactID - null"));
      log().WriteErrorFrom(QStringLiteral("Странный формат сообщения - Сообщение не дешифрировано"),
                           QStringLiteral("Surgard 2"));
      // Undecoded lines are stored under kUndecodedContactId and acknowledged, but they do not
      // call alive().
      if (store(r.contactId, r.raw)) SurgardAcknowledge(m_port.get(), log());
      return;
    case SurgardLineKind::Unknown:
      log().WriteErrorFrom(QStringLiteral("Странный формат сообщения - Сообщение не дешифрировано"),
                           QStringLiteral("Surgard 1"));
      if (store(r.contactId, r.raw)) SurgardAcknowledge(m_port.get(), log());
      return;
    // A heartbeat is acknowledged and counts as alive, but it is never stored.
    case SurgardLineKind::Heartbeat:
      log().WriteLine(QStringLiteral("Протокол Ademco ContacID"));
      log().WriteLine(QStringLiteral("Тестовая посылка") + r.line);
      SurgardAcknowledge(m_port.get(), log());
      alive();
      return;
    case SurgardLineKind::ContactId:
      log().WriteLine(QStringLiteral("Получили строку корректной длинны: ") + VisibleText(r.line));
      log().WriteLine(QStringLiteral("Протокол Ademco ContacID"));
      if (store(r.contactId, r.raw)) {
        SurgardAcknowledge(m_port.get(), log());
        alive();
      } else {
        log().WriteLine(QStringLiteral("Событие не записано, подтверждение не отправлено: ") + r.raw);
      }
      return;
    // NoLine, WrongLength, Caller and Status already returned in the first switch and never reach
    // this point.
    default:
      return;
  }
}
