/*
 * Plays one station on a serial port from a worker thread. The constructor reads six lines and a
 * pause from the station settings and opens a per-port log. run() then opens the port, sends the
 * lines in a cycle, and waits after each one for a single ACK byte. A line advances only when it
 * is acknowledged; otherwise the same line is resent after 50 ms. The counters are atomics because
 * run() updates them while other threads read them.
 */
#include "gathex/serial/emulatorcnord.h"

#include "gathex/serial/comstationthread.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/log/logsettings.h"
#include "shared/text/cp1251.h"

TEmulatorCNord::TEmulatorCNord(const TStationSettings& settings, const TStopSignal* serverStop,
                               QObject* parent)
    : TStationThread(serverStop, parent), m_settings(settings) {
  // Edit1 to Edit6 are read in order, empty ones included, so cycle indexes 0 to 5 always match a
  // field.
  for (int i = 1; i <= 6; ++i) m_lines << settings.values.text(QStringLiteral("Edit%1").arg(i));
  // A pause that is not a positive whole number is 100 ms (the panel shows it so).
  bool ok = false;
  const int pause = settings.values.text(QStringLiteral("Edit7")).trimmed().toInt(&ok);
  m_pauseMs = ok && pause > 0 ? pause : 100;
  m_log = std::make_unique<TLogger>(TComStationThread::StationLogPath(settings.comm.port, LogNow()), LogNow());
}

TEmulatorCNord::~TEmulatorCNord() { endThread(); }

void TEmulatorCNord::run() {
  while (!Terminated() && !OpenComport(m_port, m_settings.comm, *m_log)) pause(1000);
  int index = 0;
  const QByteArray ack(1, 0x06);
  while (!Terminated()) {
    if (PortLost(*m_port)) {
      m_log->WriteErrorFrom(QStringLiteral("COM порт недоступен, открываем заново"),
                            QStringLiteral("TEmulatorCNord"));
      pause(1000);
      // A failed reopen goes back to the loop head, so the port is retried every second until it
      // returns or the thread stops.
      if (!OpenComport(m_port, m_settings.comm, *m_log)) continue;
    }
    const QString line = m_lines.value(index);
    m_log->WriteLine(QStringLiteral("Отсылаем строку на станцию: ") + line);
    QByteArray reply;
    // The line is encoded to CP1251 and sent with LF CR appended; the reply buffer receives
    // whatever the port answered, and m_answerMs bounds the wait.
    const bool acked = wait_CommandResult_New(stopSignal(), cp1251::encode(line) + "\n\r", ack, {}, *m_log,
                                              m_port.get(), false, reply, m_answerMs,
                                              QByteArrayLiteral("ERROR"));
    if (!reply.isEmpty()) m_log->WriteLine(VisibleText(reply));
    if (acked) {
      ++m_successes;
      pause(m_pauseMs);
      // Wraps after the sixth line: index 5 becomes (5 + 1) % 6 = 0.
      index = (index + 1) % 6;
    } else {
      ++m_errors;
      pause(50);
    }
    m_log->WriteLine(QStringLiteral("Количество успешных посылок: ") + QString::number(m_successes));
    m_log->WriteLine(QStringLiteral("Количество ошибок: ") + QString::number(m_errors));
  }
  try {
    // Releasing the port is guarded so a throwing release is logged instead of escaping run().
    FreeComport(m_port);
  } catch (const std::exception& e) {
    m_log->WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), QStringLiteral("TEmulatorCNord"));
  }
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}
