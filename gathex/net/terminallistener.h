#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "gathex/net/terminalsettings.h"

// One accepted terminal as the listener sees it.
class TTerminalConnection {
 public:
  virtual ~TTerminalConnection() = default;
  // The whole life of the connection; never throws.
  virtual void run() = 0;
  // From another thread: end this connection.
  virtual void requestClose() = 0;
  // The object the connection has logged in (-2 before and after).
  virtual int objectId() const = 0;
  // True once the connection was asked to end.
  virtual bool closing() const { return false; }
};

// What a listener offers its connections: ending older connections of the same object.
class TVistrel5Peers {
 public:
  virtual ~TVistrel5Peers() = default;
  // Closes every other open connection of the object and waits until their threads are done.
  virtual void closeOthers(int objectId, const void* self) = 0;
};

class TLogger;

// A TCP listener of terminals: one thread accepts, each connection runs on its own thread with a
// small stack (blocking reads in short slices that watch the running flag). At most
// socketsCount connections at once; a terminal beyond that is closed at once.
class TTerminalListener : public TVistrel5Peers {
 public:
  using Factory = std::function<std::shared_ptr<TTerminalConnection>(int fd, int number)>;

  TTerminalListener(TLogger& log, QString name);
  ~TTerminalListener() override;

  // Listens on bindAddress:port (0: any free port, see port()).
  bool listen(int port, const QString& bindAddress, int socketsCount, const TStopSignal* stopSignal,
              Factory factory, QString* error);
  // Stops accepting, closes every connection and waits for their threads, at most the stop
  // time-out (a connection stuck in a database call must not hold up a service stop); `progress`
  // gets the remaining count every 50 ms.
  void stop(const std::function<void(int remaining)>& progress = {});
  bool active() const { return m_listenFd >= 0; }
  int port() const { return m_port; }
  int connectionCount() const { return m_live->count.load(); }
  void setStopTimeout(int ms) { m_stopTimeoutMs = ms; }
  int acceptedTotal() const { return m_runningNumber.load(); }
  int refusedTotal() const { return m_refused.load(); }
  void setReplaceWaitStep(int ms) { m_replaceWaitMs = ms; }

  void closeOthers(int objectId, const void* self) override;

 protected:
  // Called with the new count whenever it changes.
  virtual void countChanged(int) {}

 private:
  void acceptLoop();
  void serve(int fd);

  TLogger& m_log;
  QString m_name;
  int m_listenFd = -1;
  int m_port = 0;
  int m_socketsCount = 0;
  int m_replaceWaitMs = 200;
  const TStopSignal* m_stop = nullptr;
  Factory m_factory;
  std::atomic<bool> m_accepting{false};
  std::thread m_acceptThread;
  std::atomic<int> m_runningNumber{0};
  std::atomic<int> m_refused{0};
  int m_stopTimeoutMs = 30000;
  // The open connections. Their threads share it, so a thread that outlives a stop that gave up
  // waiting for it still finds it; `owner` is cleared when the listener goes.
  struct TLiveSet {
    std::mutex lock;
    std::list<std::shared_ptr<TTerminalConnection>> connections;
    std::atomic<int> count{0};
    TTerminalListener* owner = nullptr;
  };
  std::shared_ptr<TLiveSet> m_live;
};
