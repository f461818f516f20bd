/*
 * Starts the first-generation Vistrel listener, building one TVistrelConnection for each accepted
 * socket from a copy of the settings; the destructor stops it.
 */
#include "gathex/net/vistrelserver.h"

TVistrelServer::TVistrelServer(TLogger& log) : TTerminalListener(log, "Vistrel") {}

TVistrelServer::~TVistrelServer() { stop(); }

bool TVistrelServer::start(const TVistrelSettings& settings, const QString& bindAddress, QString* error) {
  m_settings = settings;
  const bool ok = listen(settings.port, bindAddress, settings.socketsCount, settings.stop,
                         [this](int fd, int number) {
                           return std::make_shared<TVistrelConnection>(fd, m_settings, number);
                         },
                         error);
  // The bound port goes into the copy the factory lambda reads, so every later connection uses it.
  if (ok) m_settings.port = port();
  return ok;
}
