/*
 * Starts the Vistrel-5 listener, building one TVistrel5Connection for each accepted socket, and
 * publishes the bound port and the live connection count in the process-wide state.
 */
#include "gathex/net/vistrel5server.h"

#include "gathex/core/serverstate.h"

TVistrel5Server::TVistrel5Server(TLogger& log) : TTerminalListener(log, "Vistrel-5") {}

TVistrel5Server::~TVistrel5Server() {
  stop();
  // Reset after stop(), so the state stops reporting a port once this listener is gone.
  Vistrel5ListenPort = 0;
}

bool TVistrel5Server::start(const TVistrel5Settings& settings, const QString& bindAddress,
                            QString* error) {
  m_settings = settings;
  setReplaceWaitStep(settings.timeouts.replaceWaitStepMs);
  const bool ok = listen(settings.port, bindAddress, settings.socketsCount, settings.stop,
                         [this](int fd, int number) {
                           return std::make_shared<TVistrel5Connection>(fd, m_settings, number, this);
                         },
                         error);
  if (ok) {
    // The bound port replaces the requested one in the copy that the factory lambda reads, so
    // later connections show it in comment().
    m_settings.port = port();
    Vistrel5ListenPort = port();
  }
  return ok;
}

void TVistrel5Server::countChanged(int count) { Vistrel5Connections = count; }
