/*
 * Each command or data wait clears the caller's reply buffer and checks that the port is open. It
 * then polls the port, adding bytes until a success or failure substring appears, the time runs
 * out or the stop signal is raised. Success texts are tested before failure texts, so a reply that
 * holds both counts as success. A port fault forces false, and both waits log the collected reply,
 * or a no-reply line, at the end. The overloads without a stop signal pass ServerStopSignal() on.
 */
#include "gathex/serial/serialwait.h"

#include <QElapsedTimer>
#include <QThread>

#include "gathex/core/serverstate.h"
#include "gathex/serial/comport.h"
#include "gathex/serial/serialtext.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

namespace {

bool holds(const QByteArray& reply, const QByteArray& text) {
  // An empty text would match any reply, so the empty default failure arguments are never taken as
  // found.
  return !text.isEmpty() && reply.contains(text);
}

void logReply(TLogger& log, const QString& head, const QByteArray& reply, const QString& empty) {
  if (reply.isEmpty())
    log.WriteLine(empty);
  else
    log.WriteLine(head + QLatin1Char('"') + ReplyLogForm(reply) + QLatin1Char('"'));
}

// A port that cannot be used ends the wait with an error line of the waiting routine.
bool portFault(TLogger& log, const char* text, const char* routine) {
  // Returns false so that callers can write fault = !portFault(...), logging and setting the fault
  // flag in one step.
  log.WriteErrorFrom(QString::fromUtf8(text), QString::fromUtf8(routine));
  return false;
}

}  // namespace

bool wait_CommandResult_New(const TStopSignal& stop, const QByteArray& command, const QByteArray& success1,
                            const QByteArray& success2, TLogger& log, QSerialPort* port,
                            bool appendCrLf, QByteArray& reply, int timeoutMs,
                            const QByteArray& failure1, const QByteArray& failure2,
                            const QByteArray& failure3, const QByteArray& failure4) {
  const char* const routine = "wait_CommandResult_New";
  log.WriteLine(QStringLiteral(">>> \"") + VisibleText(command) + QLatin1Char('"'));
  reply.clear();
  bool success = false;
  bool failure = false;
  bool fault = false;
  if (!port || !port->isOpen()) {
    fault = !portFault(log, "COM порт не открыт", routine);
  } else {
    QByteArray out = command;
    // CR LF is added only when asked; the AT+CMGS line in sms.cpp carries its own CR and passes
    // false.
    if (appendCrLf) out += "\r\n";
    if (!WriteBlock(*port, out)) fault = !portFault(log, "не удалось записать команду в порт", routine);
  }
  if (!fault) log.WriteLine(QStringLiteral("   wait for response"));
  // passes counts finished timeouts. The reply is not cleared between them, so a second pass adds
  // to what the first collected. Example: with timeoutMs 500, a partial reply that holds neither
  // text after 500 ms gets one more 500 ms pass, while an empty reply ends the wait at once.
  for (int passes = 0; !fault && passes < 2;) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() <= timeoutMs && !stop.isRaised() && !success && !failure) {
      if (WaitingBytes(*port) > 0) {
        char ch = 0;
        // Drains bytes while they keep coming, stopping as soon as success1 appears so that any
        // bytes after it stay unread in the port.
        while (clock.elapsed() <= timeoutMs && ReadOneByte(*port, &ch)) {
          reply += ch;
          if (holds(reply, success1)) break;
          // A momentarily empty buffer hands control back to the outer loop, which tests the texts
          // and the port state before reading more.
          if (WaitingBytes(*port) == 0) break;
          QThread::msleep(1);  // the next byte is on its way: read it as it comes
        }
      } else if (PortLost(*port)) {
        fault = !portFault(log, "COM порт недоступен", routine);
        break;
      } else {
        // Nothing waiting and the port still there: wait 30 ms on the stop signal, then poll
        // again.
        stop.waitFor(30);
      }
      if (holds(reply, success1) || holds(reply, success2)) success = true;
      else if (holds(reply, failure4) || holds(reply, failure3) || holds(reply, failure2) ||
               holds(reply, failure1))
        failure = true;
    }
    // A fault, a raised stop, an empty reply or a success ends the wait after one pass, and a
    // failure ends it too. Only a non-empty reply that holds neither text reaches the second pass.
    if (fault || stop.isRaised() || reply.isEmpty() || success) break;
    ++passes;
    if (failure) break;
  }
  if (fault) success = false;
  logReply(log, QStringLiteral("=== "), reply, QStringLiteral("no command result received"));
  return success;
}

bool wait_CommandResult_New(const QByteArray& command, const QByteArray& success1,
                            const QByteArray& success2, TLogger& log, QSerialPort* port,
                            bool appendCrLf, QByteArray& reply, int timeoutMs,
                            const QByteArray& failure1, const QByteArray& failure2,
                            const QByteArray& failure3, const QByteArray& failure4) {
  // Same wait, ended by the server's stop signal instead of a station's own.
  return wait_CommandResult_New(ServerStopSignal(), command, success1, success2, log, port, appendCrLf, reply,
                                timeoutMs, failure1, failure2, failure3, failure4);
}

bool Wait_Data_New(const TStopSignal& stop, const QByteArray& success1, const QByteArray& success2,
                   const QByteArray& failure1, TLogger& log, QSerialPort* port, QByteArray& reply,
                   int timeoutMs, const QByteArray& failure2, const QByteArray& failure3,
                   const QByteArray& failure4) {
  const char* const routine = "Wait_Data_New";
  reply.clear();
  bool success = false;
  bool failure = false;
  bool fault = false;
  // A null or closed port sets the fault before the loop, and the loop tests fault first, so the
  // port is never dereferenced then.
  if (!port || !port->isOpen()) fault = !portFault(log, "COM порт не открыт", routine);
  QElapsedTimer clock;
  clock.start();
  while (!fault && clock.elapsed() <= timeoutMs && !stop.isRaised() && !success && !failure) {
    if (WaitingBytes(*port) > 0) {
      char ch = 0;
      // Unlike the command wait, this reads with no pause between bytes and leaves the inner loop
      // only when no byte is buffered or success1 has appeared.
      while (clock.elapsed() <= timeoutMs && port->bytesAvailable() > 0 && port->getChar(&ch)) {
        reply += ch;
        if (holds(reply, success1)) break;
      }
    } else if (PortLost(*port)) {
      fault = !portFault(log, "COM порт недоступен", routine);
      break;
    } else {
      // The idle poll interval here is 70 ms, against 30 ms in the command wait.
      stop.waitFor(70);
    }
    if (holds(reply, success1) || holds(reply, success2)) success = true;
    else if (holds(reply, failure1) || holds(reply, failure4) || holds(reply, failure3) ||
             holds(reply, failure2))
      failure = true;
  }
  if (fault) success = false;
  logReply(log, QStringLiteral("== "), reply, QStringLiteral("no data received"));
  return success;
}

bool Wait_Data_New(const QByteArray& success1, const QByteArray& success2,
                   const QByteArray& failure1, TLogger& log, QSerialPort* port, QByteArray& reply,
                   int timeoutMs, const QByteArray& failure2, const QByteArray& failure3,
                   const QByteArray& failure4) {
  return Wait_Data_New(ServerStopSignal(), success1, success2, failure1, log, port, reply, timeoutMs, failure2,
                       failure3, failure4);
}

bool WaitOnTwoPorts(const TStopSignal& stop, const QByteArray& terminator, int timeoutMs, QByteArray& first,
                    QSerialPort* second, QByteArray& secondText, QSerialPort* firstPort) {
  first.clear();
  secondText.clear();
  // Both ports are required; with either one missing, nothing is read and the result is false.
  if (!firstPort || !second) return false;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() <= timeoutMs && !stop.isRaised()) {
    bool any = false;
    char ch = 0;
    // At most one byte from each port per round, so neither port can hold up the other. The 10 ms
    // wait happens only when neither port gave a byte.
    if (WaitingBytes(*firstPort) > 0 && firstPort->getChar(&ch)) {
      first += ch;
      any = true;
    }
    if (WaitingBytes(*second) > 0 && second->getChar(&ch)) {
      secondText += ch;
      any = true;
    }
    if (!any) stop.waitFor(10);
    // Only the first port's text is tested and the second's bytes are just collected. With an
    // empty terminator the wait runs until timeout or stop and returns false.
    if (!terminator.isEmpty() && first.contains(terminator)) return true;
  }
  return false;
}
