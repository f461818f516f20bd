#include "gathex/serial/writecomthread.h"

#include <QElapsedTimer>

#include "gathex/core/serverstate.h"
#include "gathex/serial/running.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "shared/text/cp1251.h"

TWriteComThread::TWriteComThread(const TStationSettings& settings, QObject* parent)
    : QThread(parent), m_settings(settings) {
  m_convert = settings.values.checked(QStringLiteral("mHex"));
  QString name = settings.comm.port;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  while (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
  m_log = std::make_unique<TLogger>(RunLogDir() + QStringLiteral("COM/") + name + QStringLiteral(".txt"));
}

TWriteComThread::~TWriteComThread() {
  requestInterruption();
  wait();
}

bool TWriteComThread::stopping() const { return isInterruptionRequested() || !SerialRunning(); }

void TWriteComThread::run() {
  auto pause = [this](int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !stopping()) QThread::msleep(10);
  };
  while (!stopping() && !OpenComport(m_port, m_settings.comm, *m_log)) pause(1000);
  while (!stopping()) {
    if (PortLost(*m_port)) {
      m_log->WriteErrorFrom(QStringLiteral("COM порт недоступен, открываем заново"),
                            QStringLiteral("WriteComThread"));
      pause(1000);
      if (!OpenComport(m_port, m_settings.comm, *m_log)) continue;
    }
    QByteArray data;
    Wait_Data_New(QByteArrayLiteral("WAIT_MSEC"), {}, QByteArrayLiteral("EEERROR"), *m_log,
                  m_port.get(), data, 2000);
    if (!data.isEmpty()) m_log->WriteLine(m_convert ? VisibleText(data) : cp1251::decode(data));
  }
  FreeComport(m_port, *m_log, QStringLiteral("WriteComThread"));
  m_log->WriteLine(QStringLiteral("Поток завершил работу"));
}
