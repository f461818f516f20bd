/*
 * Runs a COM station's life cycle on its own thread. After registering with the supervision once,
 * each round logs into the database, opens the port and hands over to work(). It then frees port
 * and session before the next round. An exception from a round is logged and followed by a pause
 * and a new round. An unknown exception, or one thrown while handling another, ends the thread.
 * Subclasses supply the protocol through work() and className().
 */
#include "gathex/serial/comstationthread.h"

#include <QCoreApplication>
#include <exception>
#include <mutex>

#include "gathex/core/serverstate.h"
#include "gathex/core/workerregistry.h"
#include "gathex/serial/serialtext.h"
#include "shared/log/logsettings.h"

TComStationThread::TComStationThread(const TStationSettings& settings, const TStopSignal* serverStop,
                                     QObject* parent)
    : TStationThread(serverStop, parent), m_settings(settings) {
  m_log = std::make_unique<TLogger>(StationLogPath(m_settings.comm.port, LogNow()), LogNow());
}

TComStationThread::~TComStationThread() { endThread(); }

QString TComStationThread::StationLogPath(const QString& port, const QDateTime& created) {
  // A port given by its full path ("/dev/ttyUSB0") names the file by its last part.
  QString name = port;
  // Example: "/dev/ttyUSB0" becomes "_dev_ttyUSB0", and then "dev_ttyUSB0" once the leading
  // underscores are stripped.
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  while (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
  return RunLogDir() + QStringLiteral("COM/") + ColonToPoint(LogDateText(created)) +
         QLatin1Char(' ') + ColonToPoint(LogTimeText(created)) + QLatin1Char(' ') + name +
         QStringLiteral(".txt");
}

void TComStationThread::registerStation() {
  m_index = RegisterWorker(m_settings.comm.port, m_settings.common.timeout,
                           m_settings.common.checkStation, m_settings.common.errPeriod);
}

void TComStationThread::alive() {
  // m_index stays -1 until registerStation has run, so no sign of life goes out before the entry
  // exists.
  if (m_index.load() >= 0) WorkerAlive(m_index.load());
}

void TComStationThread::work() {}

bool TComStationThread::openPort() {
  while (!Terminated()) {
    if (OpenComport(m_port, m_settings.comm, log())) return true;
    // Retries with m_openRetryMs between tries; only termination makes it return false.
    pause(m_openRetryMs);
  }
  return false;
}

bool TComStationThread::loginDatabase() {
  while (!Terminated()) {
    // Each try uses a new connection object. Logins from all threads are serialized by
    // DBLoginLock.
    m_db = std::make_unique<TDBConnection>();
    log().WriteLine(QStringLiteral("MyLoginDB - Подключаемся к базе данных"));
    bool ok = false;
    {
      std::lock_guard lock(DBLoginLock());
      ok = m_db->MyConnectDB(m_dbParams ? *m_dbParams : ProcessDBParams());
    }
    if (ok) return true;
    log().WriteErrorFrom(m_db->lastError(), QStringLiteral("MyLoginDB"));
    m_db.reset();
    pause(1000);
  }
  return false;
}

void TComStationThread::run() {
  log().WriteLine(QCoreApplication::applicationName() + QStringLiteral(" ") +
                  QCoreApplication::applicationVersion());
  log().WriteLine(QStringLiteral("thread class: ") + className());
  registerStation();
  while (!Terminated()) {
    try {
      if (loginDatabase() && openPort()) {
        work();
      }
      FreeComport(m_port);
      // Port and session are freed after every round, also when work() returns normally, so the
      // next round starts fresh.
      if (m_db) m_db->close();
      m_db.reset();
      // The protocol gave up (lost port, broken link): start over after a short pause.
      if (!Terminated()) pause(1000);
    } catch (const std::exception& e) {
      try {  // an error while handling the error ends the loop
        log().WriteErrorFrom(OneLine(QString::fromUtf8(e.what())), className() + QStringLiteral(".Execute"));
        FreeComport(m_port);
        m_db.reset();
        pause(1000);
      } catch (...) {
        break;
      }
    } catch (...) {
      log().WriteErrorFrom(QStringLiteral("неизвестная ошибка"), className() + QStringLiteral(".Execute"));
      break;
    }
  }
  FreeComport(m_port);
  m_db.reset();
  log().WriteLine(QStringLiteral("Поток завершил работу"));
}
