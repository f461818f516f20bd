#pragma once
#include <QByteArray>
#include <QList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// An HTTP service played by a test on 127.0.0.1: records each request and answers it as the
// policy says, one connection at a time.
class THttpTestServer {
 public:
  struct Request {
    QByteArray head;         // request line and headers
    QByteArray contentType;
    QByteArray body;
  };
  struct Reply {
    enum class Kind { Normal, Garbage, CloseMidway, Huge };
    Kind kind = Kind::Normal;
    int status = 200;
    QByteArray body;
  };
  using Policy = std::function<Reply(const Request& request, int index)>;

  THttpTestServer() = default;
  ~THttpTestServer();
  bool listen();
  int port() const { return m_port; }
  void stop();
  void setPolicy(Policy p);
  QList<Request> requests() const;
  bool waitRequests(int n, int timeoutMs) const;

 private:
  void run();
  void serve(int fd);

  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_lock;
  Policy m_policy;
  QList<Request> m_requests;
};
