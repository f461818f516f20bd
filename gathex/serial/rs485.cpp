/*
 * Masters an RS-485 bus: it reads the bus's devices from the database, then polls them in turn in
 * a loop until terminated or the port is lost. For each device, serve stores the event it holds
 * and asks the device to delete it only after storing. It also stores lost and restore texts as
 * the device stops or resumes answering. Polls, cycles and the last cycle time are kept in atomics
 * and read through the public accessors.
 */
#include "gathex/serial/rs485.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include "gathex/intake/intakeobjects.h"
#include "gathex/serial/busworker.h"
#include "gathex/serial/kbdmngr.h"
#include "gathex/serial/rs485reply.h"
#include "gathex/serial/stationevent.h"

namespace {
// Only objects with ids 1 to 9998 whose i9 equals the bus number become devices.
const QString kDevicesSql = QStringLiteral(
    "select id from obj where (id > 0) and (id < 9999) and (i9 = :bus) order by id");
constexpr int kLostAfterFailures = 3;
constexpr int kNoonHour = 12;
constexpr int kPauseMs = 5;
constexpr int kEmptyBusPauseMs = 1000;
constexpr qint64 kAliveEveryMs = 1000;
}  // namespace

TRS485::TRS485(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TComStationThread(settings, serverStop, parent),
      m_clock([] { return QDateTime::currentDateTime(); }) {}

int TRS485::BusNumber(const QString& port) {
  const QString upper = port.toUpper();
  const int com = upper.indexOf(QLatin1String("COM"));
  bool ok = false;
  if (com >= 0) {
    // The text after COM must be a number: "COM3" gives 3, while "COMX" falls back to the trailing
    // digits and then to 0.
    const int n = upper.mid(com + 3).trimmed().toInt(&ok);
    if (ok) return n;
  }
  static const QRegularExpression trailing(QStringLiteral("(\\d+)$"));
  const auto m = trailing.match(port.trimmed());
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool TRS485::readDevices(TKBDMngr& manager) {
  log().WriteLine(QStringLiteral("scanning for devices..."));
  TIterator rows;
  if (!m_db->open(kDevicesSql, {{QStringLiteral("bus"), BusNumber(m_settings.comm.port)}}, &rows)) {
    log().WriteErrorFrom(m_db->lastError(), QStringLiteral("TRS485.readKBDS"));
    return false;
  }
  while (rows.next()) {
    const int id = rows.getInt(QStringLiteral("id"));
    manager.add(std::make_unique<TKBD>(id));
    log().WriteLine(QStringLiteral("Found device #%1").arg(id));
  }
  log().WriteLine(QStringLiteral("scanning completed"));
  return true;
}

bool TRS485::store(const QString& text) {
  return StoreStationEvent(m_db.get(), log(), text, m_settings.comm.port);
}

void TRS485::work() {
  TBusPortWorker worker(m_port.get(), false, nullptr, stopSignal());
  TKBDMngr manager(worker, log());
  manager.replyTimeoutMs = m_replyTimeoutMs;
  if (!readDevices(manager)) return;
  log().WriteLine(QStringLiteral("entering main loop..."));
  QElapsedTimer cycle;
  cycle.start();
  QElapsedTimer sinceAlive;
  int inCycle = 0;
  while (!Terminated()) {
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           className());
      return;
    }
    // A sign of life at most once a second: each report waits for the main thread, which
    // would otherwise cost every poll of the tight loop.
    if (!sinceAlive.isValid() || sinceAlive.elapsed() >= kAliveEveryMs) {
      alive();
      sinceAlive.start();
    }
    TKBD* device = manager.next();
    if (!device) {
      pause(kEmptyBusPauseMs);
      continue;
    }
    serve(manager, *device);
    ++m_polls;
    pause(kPauseMs);
    // A cycle ends after as many served devices as the manager holds; empty turns of next are not
    // counted.
    if (++inCycle == manager.count()) {
      m_lastCycleMs = cycle.restart();
      ++m_cycles;
      inCycle = 0;
    }
  }
}

void TRS485::serve(TKBDMngr& manager, TKBD& device) {
  const int address = device.address();
  bool answered = manager.poll(device);
  const QString event = device.events();
  if (answered && !event.isEmpty()) {
    bool remove = false;
    if (event.contains(QLatin1String("VER"))) {
      remove = true;  // a version text, not an event
    } else if (event == device.storedUndeleted) {
      remove = true;  // stored already; only its deletion was not confirmed
    } else if (store(BusEventMessage(event))) {
      device.refusedReported = false;
      device.storedUndeleted = event;
      remove = true;
    } else if (!device.refusedReported) {
      // The event stays in the device and is read again; the substitute is stored once.
      device.refusedReported = store(BusRefusedText(address));
    }
    if (remove) {
      log().WriteLine(QStringLiteral("Удаляю событие"));
      // The delete reply replaces the poll's answer, so an unanswered delete counts as a failed
      // poll below.
      answered = manager.deleteRequest('A', address, false);
      if (answered) device.storedUndeleted.clear();
    }
  }
  if (answered) {
    if (m_db) MyUpdateOnlineDate(*m_db, log(), address);
    device.failures = 0;
    const bool noonHour = m_clock().time().hour() == kNoonHour;
    // noon is set by a restore and cleared at the first answer outside hour 12, so the daily
    // restore is stored once per noon hour. A device that is offline gets its restore at its next
    // answer, whatever the hour.
    if (device.noon) {
      if (!noonHour) device.noon = false;
    } else if (noonHour || !device.online) {
      device.noon = true;
      device.online = true;
      store(BusRestoreText(address));
    }
    return;
  }
  // Failures stop counting at 3, so the lost text is stored once, at the third consecutive
  // unanswered poll; any answer resets the count.
  if (device.failures < kLostAfterFailures && ++device.failures == kLostAfterFailures) {
    device.online = false;
    store(BusLostText(address));
  }
}
