#pragma once
#include <QString>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "gathex/net/vistrel5connection.h"

class TLogger;

// The Vistrel-5 listener: one thread accepts, each terminal connection gets its own thread with a
// small stack (blocking reads in short slices). At most socketsCount connections at once; a
// terminal beyond that is closed at once.
class TVistrel5Server : public TVistrel5Peers {
 public:
  explicit TVistrel5Server(TLogger& log);
  ~TVistrel5Server() override;

  // Listens on bindAddress:settings.port (port 0: any free port, see port()).
  bool start(const TVistrel5Settings& settings, const QString& bindAddress = "0.0.0.0",
             QString* error = nullptr);
  // Stops accepting, closes every connection and waits for their threads. `progress` is called
  // with the remaining count every 50 ms while they end.
  void stop(const std::function<void(int remaining)>& progress = {});
  bool active() const { return m_listenFd >= 0; }
  int port() const { return m_port; }
  int connectionCount() const { return m_count.load(); }
  int acceptedTotal() const { return m_runningNumber.load(); }
  int refusedTotal() const { return m_refused.load(); }

  void closeOthers(int objectId, const void* self) override;

 private:
  void acceptLoop();
  void serve(int fd);

  TLogger& m_log;
  TVistrel5Settings m_settings;
  int m_listenFd = -1;
  int m_port = 0;
  std::atomic<bool> m_accepting{false};
  std::thread m_acceptThread;
  std::atomic<int> m_count{0};
  std::atomic<int> m_runningNumber{0};
  std::atomic<int> m_refused{0};
  std::mutex m_lock;
  std::list<std::shared_ptr<TVistrel5Connection>> m_connections;
};
