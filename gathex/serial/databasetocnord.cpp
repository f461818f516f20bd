/*
 * Forwards stored events to a C-Nord console over the station's port. Each pass takes one waiting
 * row, converts it with SurgardToCNord, sends it and marks the row. After enough empty passes it
 * sends the keep-alive line instead. Lines go out in cp1251 followed by LF CR. sendLine counts
 * each line that wait_CommandResult_New does not report as acknowledged within kAnswerMs.
 */
#include "gathex/serial/databasetocnord.h"

#include "gathex/serial/cnordline.h"
#include "gathex/serial/forwardqueue.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/db/dbcodes.h"
#include "shared/text/cp1251.h"

namespace {
constexpr int kAnswerMs = 3000;
const QByteArray kLineEnd("\n\r");
}  // namespace

TDataBaseToCNord::TDataBaseToCNord(const TStationSettings& settings, const TStopSignal* serverStop,
                                   QObject* parent)
    : TComStationThread(settings, serverStop, parent) {}

bool TDataBaseToCNord::sendLine(const QString& line) {
  log().WriteLine(QStringLiteral("Отсылаем строку на станцию: ") + VisibleText(line));
  QByteArray reply;
  const QByteArray ack(1, 0x06);
  const QByteArray err("ERROR");
  const bool acked = wait_CommandResult_New(stopSignal(), cp1251::encode(line) + kLineEnd, ack, ack, log(),
                                            m_port.get(), false, reply, kAnswerMs, err, err, err, err);
  if (!reply.isEmpty()) log().WriteLine(VisibleText(reply));
  if (!acked) {
    ++m_unconfirmed;
    log().WriteLine(QStringLiteral("Станция не подтвердила строку (") + QString::number(m_unconfirmed) +
                    QStringLiteral(" без подтверждения): ") + VisibleText(line));
  }
  return acked;
}

void TDataBaseToCNord::work() {
  m_successes = 0;
  m_errors = 0;
  m_unconfirmed = 0;
  int idle = 0;
  while (!Terminated()) {
    // A lost port ends work(). The base loop then frees the port and opens it again after a pause.
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           className());
      return;
    }
    {
      TForwardTake take(*m_db, log(), QStringLiteral("GetSurgardLine"));
      if (take.ok()) {
        // A row counts only with a nonzero id and a non-empty second string; otherwise the take is
        // released unmarked.
        if (take.id() != 0 && !take.str2().isEmpty()) {
          sendLine(SurgardToCNord(*m_db, log(), take.str1()));
          // The row is marked whatever the console said; it is only sent again when the mark fails.
          if (take.mark(kEventForwardedUnhandled, QStringLiteral("SetSurgardLine"))) {
            alive();
            ++m_successes;
          }
        } else {
          take.release();
          // Only a keep-alive resets idle, not a sent event. So the keep-alive goes out on every
          // kIdlePassesPerKeepAlive-th empty pass since the last keep-alive, and the events in
          // between do not affect the count.
          if (++idle >= kIdlePassesPerKeepAlive) {
            sendLine(kCNordKeepAlive);
            alive();
            ++m_successes;
            idle = 0;
          }
        }
      }
    }
    log().WriteLine(QStringLiteral("Количество успешных посылок: ") + QString::number(m_successes));
    log().WriteLine(QStringLiteral("Количество ошибок: ") + QString::number(m_errors));
    log().WriteLine(QStringLiteral("Без подтверждения станции: ") + QString::number(m_unconfirmed));
    ++m_passes;
    pause(m_passPauseMs);
  }
}
