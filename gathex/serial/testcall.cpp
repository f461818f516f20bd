/*
 * Places a voice test call through a modem line and records each step in the journal. TestCall
 * dials with ATD, then polls AT+CLCC until the call shows as active, the line reports NO CARRIER,
 * a reply cannot be used or the polls run out. If no connection was seen, it asks AT+CEER whether
 * the far end rejected the call. aDisconnect is called on every path before returning.
 * StoreUnreachableEvent writes a Contact ID event for an object that could not be reached.
 */
#include "gathex/serial/testcall.h"

#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/surgardtext.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

namespace {
const QByteArray kOK = QByteArrayLiteral("OK");
}  // namespace

bool JournalTestStep(TDBConnection& conn, TLogger& log, int result, const QString& phone, int objectId,
                     const QString& port) {
  return MyWriteControlEventToDataBase(conn, log, objectId, result, QString(), port, phone);
}

bool TestCall(TModemLine& line, TDBConnection& conn, const QString& number, int objectId, const QString& port,
              const TTestCallTimings& t, bool verbose) {
  QByteArray reply;
  // The trailing ";" makes ATD place a voice call, as in the usual AT command set.
  if (!wait_CommandResult_New(line.stop, "ATD " + number.toLatin1() + ";", kOK, {}, line.log, line.port.get(), true,
                              reply, t.dialMs, QByteArrayLiteral("EEERROR"), QByteArrayLiteral("EERROR"),
                              QByteArrayLiteral("ERROR"), QByteArrayLiteral("NO CARRIER"))) {
    // A refused dial is journalled as kOprDialRefused and the line is released without any CLCC
    // polling.
    JournalTestStep(conn, line.log, kOprDialRefused, number, objectId, port);
    aDisconnect(false, line);
    return false;
  }
  bool result = false;
  // At most t.polls queries. A raised stop signal ends the loop early, and waitFor returns true
  // when stopped during the pause between polls.
  for (int poll = 0; poll < t.polls && !line.stop.isRaised(); ++poll) {
    QByteArray answer;
    if (!wait_CommandResult_New(line.stop, QByteArrayLiteral("AT+CLCC"), kOK, {}, line.log, line.port.get(), true,
                                answer, t.pollMs)) {
      line.log.WriteErrorFrom(QStringLiteral("Ошибка выполнения AT+CLCC"), QStringLiteral("TestCall"));
      break;
    }
    if (verbose) line.log.WriteLine(VisibleText(answer));
    if (answer.contains("NO CARRIER")) {
      line.log.WriteLine(QStringLiteral("NO CARRIER"));
      break;
    }
    // In +CLCC the second field 0 marks an outgoing call and the third field 0 an active one. Call
    // index 1 or 2 is accepted, so for example "+CLCC: 1,0,0" means connected.
    if (answer.contains("+CLCC: 1,0,0") || answer.contains("+CLCC: 2,0,0")) {
      line.log.WriteLine(verbose ? QStringLiteral("Установлено соединение с объектом")
                                 : QStringLiteral("Установлено соединение с объектом (") +
                                       VisibleText(answer.trimmed()) + QLatin1Char(')'));
      JournalTestStep(conn, line.log, kOprConnected, number, objectId, port);
      result = true;
      break;
    }
    if (!answer.contains("+CLCC:")) {
      line.log.WriteLine(QStringLiteral("В ответе нет строки CLCC"));
      break;
    }
    if (line.stop.waitFor(t.pollPauseMs)) break;
  }
  // Reached without a connection after NO CARRIER, a reply without CLCC, a failed query or
  // exhausted polls. CEER cause 21, call rejected, is journalled as kOprRejected and makes the
  // test succeed.
  if (!result && !line.stop.isRaised()) {
    QByteArray ceer;
    if (wait_CommandResult_New(line.stop, QByteArrayLiteral("AT+CEER"), kOK, {}, line.log, line.port.get(), true,
                               ceer, t.ceerMs)) {
      if (ceer.contains("+CEER: 8,21") || ceer.contains("Error 21")) {
        line.log.WriteLine(QStringLiteral("От объекта получен сигнал отмены связи"));
        JournalTestStep(conn, line.log, kOprRejected, number, objectId, port);
        result = true;
      } else {
        line.log.WriteLine(QStringLiteral("Нет сигнала отмены связи"));
      }
    } else {
      line.log.WriteLine(QStringLiteral("Не получили OK на AT+CEER"));
    }
  }
  // Every remaining failure is journalled once as kOprNoConnection, so each completed dial records
  // exactly one outcome.
  if (!result) {
    line.log.WriteLine(QStringLiteral("Нет соединения с объектом"));
    JournalTestStep(conn, line.log, kOprNoConnection, number, objectId, port);
  }
  aDisconnect(false, line);
  return result;
}

// Builds the Contact ID text for kUnreachableEvent and stores it together with its Sur-Gard line
// form, stamped with the current time.
bool StoreUnreachableEvent(TDBConnection& conn, TLogger& log, int objectId, int qualifier, const QString& port,
                           const QString& phone) {
  const QString text = BuildContactIdText(objectId, kUnreachableEvent, qualifier, 0, 0);
  return MyAddConactIDToDataBase(conn, log, text, ContactIdToSurgardLine(text), 0, false,
                                 QDateTime::currentDateTime(), port, QString(), phone);
}
