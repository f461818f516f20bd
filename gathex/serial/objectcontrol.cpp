/*
 * Runs the type 8 control station. After one network check at start it loops: it waits until the
 * modem is registered, asks the database for the next object of its control group and test-calls
 * that object's phone. Each object gets up to five calls with a pause after each failure. A pass
 * marks the object tested; a failure marks it failed, journals the failure and stores an
 * unreachable event; a stop leaves it untouched unless it passed.
 */
#include "gathex/serial/objectcontrol.h"

#include <exception>

#include "gathex/intake/intakeobjects.h"
#include "gathex/serial/serialtext.h"
#include "shared/db/dbcodes.h"
#include "shared/db/dbconnection.h"

namespace {
constexpr int kAttempts = 5;
}  // namespace

TObjectControl::TObjectControl(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TModemStationThread(settings, serverStop, parent) {
  m_group = m_settings.values.number(QStringLiteral("ControlGroup"), 1);
  // ControlTimeout is in seconds: the default 30 gives 30000 ms between calls.
  m_attemptPauseMs = m_settings.values.number(QStringLiteral("ControlTimeout"), 30) * 1000;
}

void TObjectControl::work() {
  checkNetwork();
  while (!Terminated()) {
    try {
      // A missing or lost port ends the work.
      if (!m_port || PortLost(*m_port)) return;
      if (!ensureNetwork()) {
        pause(m_notRegisteredMs);
        continue;
      }
      alive();
      int objectId = 0;
      QString phone;
      if (!m_db || !GetObjectToControl(*m_db, log(), m_group, &objectId, &phone)) {
        log().WriteLine(QStringLiteral("Нет доступных объектов для тестирования"));
        pause(m_noObjectMs);
        continue;
      }
      if (phone.isEmpty()) {
        log().WriteLine(QString::asprintf("Не задан телефонный номер для тестируемого объекта %.4d", objectId));
        // Marked tested, so that the others come first.
        MyUpdateObjectToControl(*m_db, log(), objectId, true);
        continue;
      }
      testObject(objectId, phone);
    } catch (const std::exception& e) {
      log().WriteErrorFrom(QStringLiteral("ObjectControl thread: ") + OneLine(QString::fromUtf8(e.what())),
                           QStringLiteral("TObjectControl"));
    }
  }
}

void TObjectControl::testObject(int objectId, const QString& phone) {
  log().WriteLine(QStringLiteral("Тестирование объекта: %1 (номер телефона: %2)")
                      .arg(objectId, 4, 10, QLatin1Char('0'))
                      .arg(phone));
  const QString port = m_settings.comm.port;
  JournalTestStep(*m_db, log(), kOprTestStarted, phone, objectId, port);
  bool passed = false;
  for (int attempt = 0; attempt < kAttempts && !Terminated(); ++attempt) {
    TModemLine line = modemLine();
    passed = TestCall(line, *m_db, phone, objectId, port, m_call, false);
    if (passed) break;
    log().WriteLine(QStringLiteral("Пауза между попытками контроля одного объекта"));
    // The pause also follows the fifth failed call. A stop during it returns without recording
    // anything.
    if (!pause(m_attemptPauseMs)) return;
    if (ensureNetwork()) alive();
  }
  // A stop cuts a test short and leaves the object due, but a test that passed is kept.
  if (!passed && Terminated()) return;
  if (passed) {
    log().WriteLine(QStringLiteral("Успешно протестировали объект"));
    MyUpdateObjectToControl(*m_db, log(), objectId, true);
    return;
  }
  log().WriteLine(QStringLiteral("Объект не прошел тест"));
  MyUpdateObjectToControl(*m_db, log(), objectId, false);
  JournalTestStep(*m_db, log(), kOprTestFailed, phone, objectId, port);
  StoreUnreachableEvent(*m_db, log(), objectId, 1, port, phone);
}
