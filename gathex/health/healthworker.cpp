/*
 * Starts the health endpoint from a start-up hook when the settings file names a port, and keeps
 * its view fresh. A Qt timer on the main thread calls publish every second; publish copies the
 * listeners, the worker registry and the forwarders' figures into the shared view that the
 * endpoint reads.
 */
#include "gathex/health/healthworker.h"

#include <QTimer>
#include <memory>

#include "gathex/core/startuphooks.h"
#include "gathex/core/workerregistry.h"
#include "gathex/forward/ipman.h"
#include "gathex/health/healthserver.h"
#include "gathex/health/healthstate.h"
#include "gathex/net/terminallistener.h"
#include "gathex/net/terminalworkers.h"
#include "gathex/net/vistrel5server.h"
#include "shared/db/dbmanager.h"
#include "shared/db/dbparams.h"
#include "shared/ini/inifile.h"
#include "shared/log/logger.h"

namespace {

std::unique_ptr<THealthServer> g_server;
std::unique_ptr<QTimer> g_publisher;

// Main thread: what only it may read, copied for the endpoint.
void publish() {
  THealthView view;
  const auto listener = [&](const char* name, TTerminalListener* l) {
    if (!l) return;
    view.listeners.push_back({QString::fromLatin1(name), l->port(), l->connectionCount(), l->acceptedTotal(),
                              l->refusedTotal()});
  };
  listener("vistrel5", Vistrel5Listener());
  listener("vistrel", VistrelListener());
  const TWorkerRegistry& registry = ProcessWorkerRegistry();
  for (int i = 0; i < registry.size(); ++i) {
    const ThreadRecord& r = registry.at(i);
    view.workers.push_back({r.name, r.alive, r.checkOn});
  }
  // A forwarder's delivery and connection errors are summed into one errors figure, widened to
  // qint64 before adding.
  for (const auto& [name, info] : TIPMan::Instance().figures())
    view.forwarders.push_back({info.number, name, info.queueLength, info.queueCapacity, info.remaining, info.connected,
                               info.delivered, qint64(info.deliveryErrors) + info.connectionErrors, info.skipped});
  PublishHealthView(view);
}

bool startEndpoint(TStartupContext& ctx) {
  const int port = TIniFile(ctx.iniPath).ReadInteger(QString::fromLatin1(kHealthSection),
                                                     QString::fromLatin1(kHealthPortKey), 0);
  // Port 0, the default when the key is missing, leaves the endpoint off without failing start-up.
  if (port == 0) return true;
  TLogger& log = *ctx.log;
  if (port < 0 || port > 65535) {
    log.WriteErrorFrom(QStringLiteral("[Health] Port=%1: not a port").arg(port), QStringLiteral("Health"));
    return false;
  }
  // The connection count is read through ProcessDBManager at every answer, and is 0 while no
  // manager exists.
  g_server = std::make_unique<THealthServer>(ProcessDBParams(), log, [] {
    TDBManager* m = ProcessDBManager();
    return m ? m->size() : 0;
  });
  QString error;
  if (!g_server->start(port, &error)) {
    log.WriteErrorFrom(error, QStringLiteral("Health"));
    g_server.reset();
    return false;
  }
  // Publishing right away means a request need not wait for the first tick to find the view taken.
  publish();
  g_publisher = std::make_unique<QTimer>();
  QObject::connect(g_publisher.get(), &QTimer::timeout, &publish);
  g_publisher->start(1000);
  log.WriteLine(QStringLiteral("Health: http://127.0.0.1:%1/health, /metrics").arg(g_server->port()));
  return true;
}

void stopEndpoint() {
  // Stops the publishing timer, then the server; both pointers are empty afterwards, so a later
  // start creates them anew.
  g_publisher.reset();
  g_server.reset();
}

}  // namespace

void RegisterHealthEndpoint() {
  RegisterStartupHook(StartupStep::TerminalServers, QStringLiteral("Health"), &startEndpoint,
                      ShutdownStep::PeriodicThread, &stopEndpoint);
}
