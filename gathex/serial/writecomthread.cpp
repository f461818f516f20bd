/*
 * Runs a serial tap thread. The constructor builds a per-port log file name and reads the
 * visible-text switch from the station settings. run() opens the port, retrying once a second,
 * then keeps collecting whatever arrives in waits of up to 2 seconds and appends it to that log,
 * reopening the port when it is lost. Once the thread is told to stop, the port is freed and a
 * final line is logged.
 */
#include "gathex/serial/writecomthread.h"

#include "gathex/core/serverstate.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/text/cp1251.h"

TWriteComThread::TWriteComThread(const TStationSettings& settings, const TStopSignal* serverStop,
                                 QObject* parent)
    : TStationThread(serverStop, parent), m_settings(settings) {
  m_convert = settings.values.checked(QStringLiteral("mHex"));
  QString name = settings.comm.port;
  // Slashes become underscores and leading ones are then stripped, so "/dev/ttyS0" gives
  // "_dev_ttyS0", then "dev_ttyS0", and the file "dev_ttyS0.txt" rather than nested folders.
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  while (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
  m_log = std::make_unique<TLogger>(RunLogDir() + QStringLiteral("COM/") + name + QStringLiteral(".txt"));
}

TWriteComThread::~TWriteComThread() { endThread(); }

void TWriteComThread::run() {
  while (!Terminated() && !OpenComport(m_port, m_settings.comm, *m_log)) pause(1000);
  while (!Terminated()) {
    if (PortLost(*m_port)) {
      m_log->WriteErrorFrom(QStringLiteral("COM порт недоступен, открываем заново"),
                            QStringLiteral("WriteComThread"));
      pause(1000);
      // When the reopen fails, the loop starts over, so it pauses another second before trying
      // again.
      if (!OpenComport(m_port, m_settings.comm, *m_log)) continue;
    }
    QByteArray data;
    // "WAIT_MSEC" is used as a reply that is not expected to arrive, so this wait just gathers
    // what the port delivers within 2000 ms.
    Wait_Data_New(stopSignal(), QByteArrayLiteral("WAIT_MSEC"), {}, QByteArrayLiteral("EEERROR"), *m_log,
                  m_port.get(), data, 2000);
    if (!data.isEmpty()) m_log->WriteLine(m_convert ? VisibleText(data) : cp1251::decode(data));
  }
  FreeComport(m_port);
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}
