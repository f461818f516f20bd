#pragma once
#include "gathex/net/terminallistener.h"
#include "gathex/net/vistrelconnection.h"

// The Vistrel (first generation) listener: a thread per connection, like the Vistrel-5 one.
class TVistrelServer : public TTerminalListener {
 public:
  explicit TVistrelServer(TLogger& log);
  ~TVistrelServer() override;
  bool start(const TVistrelSettings& settings, const QString& bindAddress = "0.0.0.0",
             QString* error = nullptr);

 private:
  TVistrelSettings m_settings;
};
