/*
 * Owns the serial station threads of the process. start builds the thread for a kind and keeps it
 * in m_running under its key. stop and stopAll move threads to m_stopping, and reap frees those
 * that have finished. RegisterSerialStations hooks every kind into start-up so that an enabled
 * station starts through the shared manager, and its shutdown hook stops them all.
 */
#include "gathex/serial/stationmanager.h"

#include <QCoreApplication>

#include "gathex/settings/panelregistry.h"
#include "gathex/core/startuphooks.h"
#include "gathex/settings/stationsection.h"
#include "gathex/core/workerregistry.h"
#include "gathex/serial/ademcodigital.h"
#include "gathex/serial/databasetosurgard.h"
#include "gathex/serial/devicestations.h"
#include "gathex/serial/dialemulator.h"
#include "gathex/serial/digitalademco.h"
#include "gathex/serial/emulatorsurgard.h"
#include "gathex/serial/objectcontrol.h"
#include "gathex/serial/objectcontrol2.h"
#include "gathex/serial/sms.h"
#include "gathex/serial/social.h"
#include "gathex/serial/zorn.h"
#include "gathex/serial/smsalarm.h"
#include "gathex/serial/stationkinds.h"
#include "gathex/serial/surgard.h"
#include "gathex/serial/writecomthread.h"
#include "shared/log/logger.h"

namespace {

void requestEnd(TStationThread* t) {
  // Only COM stations have supervision, and a negative index means the station is not supervised.
  // Both checks are switched off before the thread is asked to end, so the supervision stops
  // checking a station that is going away.
  if (auto* s = qobject_cast<TComStationThread*>(t)) {
    const int index = s->supervisionIndex();
    if (index >= 0) {
      SetWorkerCheck(index, false);
      SetWorkerGsmCheck(index, false);
    }
  }
  t->terminateStation();
}

}  // namespace

// Destroying the manager waits for every thread, as stopAll does.
TStationManager::~TStationManager() { stopAll(); }

bool StationKindRunnable(int kind) {
  const TStationKind* k = FindStationKind(kind);
  return k && k->built;
}

bool TStationManager::start(const TStationSettings& settings, TLogger& log, const TStopSignal* serverStop) {
  reap();
  const QString key = settings.key();
  // Restarting a key stops the old thread first. The old thread may still be running when the new
  // one starts.
  if (m_running.count(key)) stop(key);
  if (!StationKindRunnable(settings.kind)) {
    log.WriteLine(key + QStringLiteral(": ") + NotBuiltNote(settings.kind));
    return false;
  }
  std::unique_ptr<TStationThread> thread;
  switch (settings.kind) {
    case kKindEmulatorSurgard:
      thread = std::make_unique<TEmulatorSurgard>(settings, serverStop);
      break;
    case kKindWriteCom:
      thread = std::make_unique<TWriteComThread>(settings, serverStop);
      break;
    case kKindSurgard:
      thread = std::make_unique<TSurgard>(settings, serverStop);
      break;
    case kKindDataBaseToSurgard:
      thread = std::make_unique<TDataBaseToSurgard>(settings, serverStop);
      break;
    case kKindSmsOut:
      thread = std::make_unique<TSMS>(settings, serverStop);
      break;
    case kKindSmsIn:
      thread = std::make_unique<TSMS_ALARM>(settings, serverStop);
      break;
    case kKindZorn:
      thread = std::make_unique<TZorn>(settings, serverStop);
      break;
    case kKindSocial:
      thread = std::make_unique<TSocialThread>(settings, serverStop);
      break;
    case kKindAdemcoDigital:
      thread = std::make_unique<TAdemcoDIGITAL>(settings, serverStop);
      break;
    case kKindObjectControl:
      thread = std::make_unique<TObjectControl>(settings, serverStop);
      break;
    case kKindObjectControl2:
      thread = std::make_unique<TObjectControl2>(settings, serverStop);
      break;
    case kKindEmulatorDigitalAdemco:
      thread = std::make_unique<TemulatorDigialAdemco>(settings, serverStop);
      break;
    case kKindEmulatorNg:
      thread = std::make_unique<TemulatorNAVIgard>(settings, serverStop);
      break;
    case kKindDigitalAdemco:
      thread = std::make_unique<TDigitalAdemco>(settings, serverStop);
      break;
    default:
      // Any other runnable kind goes to MakeDeviceStation. When it makes no thread, start returns
      // false without a log line.
      thread = MakeDeviceStation(settings, serverStop);
      if (!thread) return false;
      break;
  }
  // Set only when the manager was given parameters, and before start, so they are in place before
  // the thread runs.
  if (auto* s = qobject_cast<TComStationThread*>(thread.get()); s && m_haveParams)
    s->setDatabaseParams(m_params);
  thread->start();
  log.WriteLine(QStringLiteral("Запущен поток ") + key);
  // Stored after start. A key already present was removed by stop above, so the map holds one
  // thread per key.
  m_running[key] = std::move(thread);
  return true;
}

void TStationManager::stop(const QString& key) {
  auto it = m_running.find(key);
  if (it == m_running.end()) return;
  requestEnd(it->second.get());
  // The thread is kept until it has finished, because destroying a running QThread is not allowed.
  m_stopping.push_back(std::move(it->second));
  m_running.erase(it);
  reap();
}

QThread* TStationManager::find(const QString& key) const {
  auto it = m_running.find(key);
  return it == m_running.end() ? nullptr : it->second.get();
}

QStringList TStationManager::runningKeys() const {
  QStringList keys;
  for (const auto& [key, thread] : m_running) keys << key;
  return keys;
}

void TStationManager::reap() {
  // Only threads that report isFinished are freed; the others wait for a later reap.
  std::erase_if(m_stopping, [](const std::unique_ptr<TStationThread>& t) { return t->isFinished(); });
}

void TStationManager::stopAll() {
  for (auto& [key, thread] : m_running) {
    requestEnd(thread.get());
    m_stopping.push_back(std::move(thread));
  }
  m_running.clear();
  // A station may be handing a supervision report to this (main) thread: keep serving it.
  for (auto& t : m_stopping)
    while (!t->wait(10)) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  m_stopping.clear();
}

TStationManager& SerialStations() {
  // Created on first use and destroyed at process exit, when its destructor stops every station.
  static TStationManager manager;
  return manager;
}

void RegisterSerialStations() {
  for (int kind : StationKindsInTreeOrder()) {
    // A kind without a panel spec still gets its starter.
    if (const TPanelSpec* spec = StationPanelSpec(kind)) RegisterKindPanel(kind, *spec);
    RegisterStationKind(
        kind,
        [kind](TStartupContext& ctx, const QString& section, const QString& caption) {
          Q_UNUSED(section);
          // The settings are read from the ini file by kind and caption alone.
          const TStationSettings s = ReadStationSettings(ctx.iniPath, kind, caption);
          if (!s.enabled) return false;
          // Without a start-up log, DummyLogger takes the lines.
          TLogger& log = ctx.log ? *ctx.log : DummyLogger();
          return SerialStations().start(s, log, ctx.stop);
        },
        [] { SerialStations().stopAll(); });
  }
}
