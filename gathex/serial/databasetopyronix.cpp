/*
 * Forwards queued events to the console over the serial port. work sends one keep-alive, then on
 * each pass takes the oldest row through TForwardTake and turns its text into a console message
 * with PyronixEventMessage. send writes that message one byte at a time and collects the reply for
 * the whole answer window. A row answered with ACK is marked reset, a row the console did not
 * confirm is released for a later pass, and a row that cannot be converted is marked
 * forwarded-unhandled. A pass with no row counts toward the next keep-alive, and work returns once
 * the port is gone or lost.
 */
#include "gathex/serial/databasetopyronix.h"

#include <QElapsedTimer>

#include "gathex/serial/forwardqueue.h"
#include "gathex/serial/pyronixmessage.h"
#include "gathex/serial/serialtext.h"
#include "shared/db/dbcodes.h"

namespace {
constexpr int kLookEveryMs = 50;
}

TDataBaseToPyronix::TDataBaseToPyronix(const TStationSettings& settings, const TStopSignal* serverStop,
                                       QObject* parent)
    : TComStationThread(settings, serverStop, parent) {}

bool TDataBaseToPyronix::send(const QByteArray& message) {
  log().WriteLine(QStringLiteral("Отсылаем строку на станцию: ") + VisibleText(message));
  // The line is logged before the port check, so even a message that could not go out shows in the
  // log.
  if (!m_port || !m_port->isOpen()) return false;
  // Discarding buffered input first means an ACK left over from an earlier message cannot be
  // counted as this message's answer.
  m_port->clear(QSerialPort::AllDirections);
  // A carriage return ends the message, and each byte goes out alone with a 2 ms pause. A 10-byte
  // message is therefore 11 writes taking at least 22 ms.
  for (char ch : message + '\r') {
    WriteBlock(*m_port, QByteArray(1, ch));
    pause(2);
  }
  // The answer is collected for the whole window: a late ACK after a NAK still counts.
  QByteArray answer;
  QElapsedTimer clock;
  clock.start();
  // The loop never stops early on a reply. It polls every 50 ms and drains all waiting bytes until
  // the window has passed or the thread is terminated.
  while (clock.elapsed() < m_answerWindowMs && !Terminated()) {
    pause(kLookEveryMs);
    while (WaitingBytes(*m_port) > 0) answer += m_port->readAll();
  }
  if (!answer.isEmpty()) log().WriteLine(VisibleText(answer));
  // ACK anywhere in the collected bytes counts as success, even when a NAK arrived first.
  return answer.contains(kPyronixACK);
}

void TDataBaseToPyronix::work() {
  m_successes = 0;
  m_errors = 0;
  int idle = 0;
  // The result of this first keep-alive is not checked, and it does not touch the counters.
  send(PyronixKeepAlive(QDateTime::currentDateTime()));
  while (!Terminated()) {
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           className());
      return;
    }
    {
      // The braces end the take before the statistics lines and the pause of the pass.
      TForwardTake take(*m_db, log(), QStringLiteral("GetPyronixLine"));
      if (take.ok()) {
        QByteArray message;
        // An id of 0 means no row was waiting. A conversion failure is tested first, so such a row
        // is never sent.
        if (take.id() != 0 && !PyronixEventMessage(take.str1(), QDateTime::currentDateTime(), &message)) {
          ++m_skipped;
          log().WriteErrorFrom(QStringLiteral("Событие id=%1 [%2] не может быть передано: счет не десятичный, "
                                              "событие пропущено (пропущено всего: %3)")
                                   .arg(take.id())
                                   .arg(take.str1())
                                   .arg(m_skipped.load()),
                               QStringLiteral("GetPyronixLine"));
          // Marking the row takes it out of the queue, so the rows behind it are not held up.
          take.mark(kEventForwardedUnhandled, QStringLiteral("setSignalRstReason"));
        } else if (take.id() != 0) {
          if (send(message)) {
            // A sent row counts as a success only if its mark was also written.
            if (take.mark(kEventReset, QStringLiteral("setSignalRstReason"))) {
              alive();
              ++m_successes;
            }
          } else {
            take.release();
            ++m_errors;
          }
        } else {
          take.release();
          // Only a keep-alive resets idle, not a forwarded row. With 15 passes and the default
          // 1000 ms pause, a quiet line sends a keep-alive about every 15 s plus the send time.
          if (++idle >= kIdlePassesPerKeepAlive) {
            if (send(PyronixKeepAlive(QDateTime::currentDateTime()))) {
              alive();
              ++m_successes;
            } else {
              ++m_errors;
            }
            idle = 0;
          }
        }
      }
    }
    // Both totals are logged on every pass, whether or not anything was sent.
    log().WriteLine(QStringLiteral("Количество успешных посылок: ") + QString::number(m_successes));
    log().WriteLine(QStringLiteral("Количество ошибок: ") + QString::number(m_errors));
    ++m_passes;
    pause(m_passPauseMs);
  }
}
