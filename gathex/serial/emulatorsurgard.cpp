/*
 * Sends six configured lines to a serial port in a cycle from a worker thread. Each line is handed
 * to SurgardSendLine, and the cycle moves to the next line only when that call reports success.
 * The constructor reads the lines (Edit1 to Edit6) and the pause (Edit7) and opens a per-port log,
 * while run() holds the port from opening to release. The success and error counts are atomics
 * read from other threads.
 */
#include "gathex/serial/emulatorsurgard.h"

#include "gathex/serial/comstationthread.h"
#include "gathex/serial/surgardlink.h"
#include "shared/log/logsettings.h"

TEmulatorSurgard::TEmulatorSurgard(const TStationSettings& settings, const TStopSignal* serverStop,
                                   QObject* parent)
    : TStationThread(serverStop, parent), m_settings(settings) {
  for (int i = 1; i <= 6; ++i)
    m_lines << settings.values.text(QStringLiteral("Edit%1").arg(i));
  // A pause that is not a positive whole number is 100 ms (the panel shows it so).
  bool ok = false;
  const int pause = settings.values.text(QStringLiteral("Edit7")).trimmed().toInt(&ok);
  m_pauseMs = ok && pause > 0 ? pause : 100;
  m_log = std::make_unique<TLogger>(TComStationThread::StationLogPath(settings.comm.port, LogNow()),
                                    LogNow());
}

TEmulatorSurgard::~TEmulatorSurgard() { endThread(); }

void TEmulatorSurgard::run() {
  while (!Terminated() && !OpenComport(m_port, m_settings.comm, *m_log)) pause(1000);
  int index = 0;
  while (!Terminated()) {
    if (PortLost(*m_port)) {
      m_log->WriteErrorFrom(QStringLiteral("COM порт недоступен, открываем заново"),
                            QStringLiteral("EmulatorSurgard"));
      pause(1000);
      // A failed reopen returns to the loop head, so the port is retried every second.
      if (!OpenComport(m_port, m_settings.comm, *m_log)) continue;
    }
    // On failure the index stays, so the same line goes again after the 50 ms pause at the end of
    // the loop; a success waits the configured pause plus those 50 ms.
    if (SurgardSendLine(m_port.get(), *m_log, m_lines.value(index), false)) {
      pause(m_pauseMs);
      index = (index + 1) % 6;
      ++m_successes;
    } else {
      ++m_errors;
    }
    m_log->WriteLine(QStringLiteral("Количество успешных посылок: ") + QString::number(m_successes));
    m_log->WriteLine(QStringLiteral("Количество ошибок: ") + QString::number(m_errors));
    pause(50);
  }
  FreeComport(m_port);
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}
