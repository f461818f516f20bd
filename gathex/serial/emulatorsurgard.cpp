#include "gathex/serial/emulatorsurgard.h"

#include <QElapsedTimer>

#include "gathex/serial/comstationthread.h"
#include "gathex/serial/running.h"
#include "gathex/serial/surgardlink.h"
#include "shared/log/logsettings.h"

TEmulatorSurgard::TEmulatorSurgard(const TStationSettings& settings, QObject* parent)
    : QThread(parent), m_settings(settings) {
  for (int i = 1; i <= 6; ++i)
    m_lines << settings.values.text(QStringLiteral("Edit%1").arg(i));
  // A pause that is not a positive whole number is 100 ms (the panel shows it so).
  bool ok = false;
  const int pause = settings.values.text(QStringLiteral("Edit7")).trimmed().toInt(&ok);
  m_pauseMs = ok && pause > 0 ? pause : 100;
  m_log = std::make_unique<TLogger>(TComStationThread::StationLogPath(settings.comm.port, LogNow()),
                                    LogNow());
}

TEmulatorSurgard::~TEmulatorSurgard() {
  requestInterruption();
  wait();
}

bool TEmulatorSurgard::stopping() const { return isInterruptionRequested() || !SerialRunning(); }

void TEmulatorSurgard::run() {
  auto pause = [this](int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !stopping()) QThread::msleep(10);
  };
  while (!stopping() && !OpenComport(m_port, m_settings.comm, *m_log)) pause(1000);
  int index = 0;
  while (!stopping()) {
    if (PortLost(*m_port)) {
      m_log->WriteErrorFrom(QStringLiteral("COM порт недоступен, открываем заново"),
                            QStringLiteral("EmulatorSurgard"));
      pause(1000);
      if (!OpenComport(m_port, m_settings.comm, *m_log)) continue;
    }
    if (SurgardSendLine(m_port.get(), *m_log, m_lines.value(index), false)) {
      pause(m_pauseMs);
      index = (index + 1) % 6;
      ++m_successes;
    } else {
      ++m_errors;
    }
    m_log->WriteLine(QStringLiteral("Количество успешных посылок: ") + QString::number(m_successes));
    m_log->WriteLine(QStringLiteral("Количество ошибок: ") + QString::number(m_errors));
    QThread::msleep(50);
  }
  FreeComport(m_port, *m_log, QStringLiteral("EmulatorSurgard"));
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}
