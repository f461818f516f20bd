#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A Sur-Gard receiver on TCP, played by a test on 127.0.0.1: reads lines ending in DC4 and
// answers each event line as the policy says (the keep-alive line is counted, and acknowledged
// only when asked). One connection at a time; a new one is accepted when the last has ended.
class TSurgardTcpReceiver {
 public:
  enum class Answer { Ack, Nak, Garbage, Close, Silent };
  // Called for every event line with its index among all event lines received so far.
  using Policy = std::function<Answer(const QString& line, int index)>;

  TSurgardTcpReceiver();
  ~TSurgardTcpReceiver();
  bool listen();
  int port() const { return m_port; }
  void stop();

  void setPolicy(Policy p);
  void setAckKeepAlive(bool on) { m_ackKeepAlive = on; }

  QStringList lines() const;  // event lines in the order they came (resent ones too)
  int keepAlives() const { return m_keepAlives; }
  int connections() const { return m_connections; }
  // Waits until at least n event lines came; false on time-out.
  int lineCount() const;
  bool waitLines(int n, int timeoutMs) const;
  bool waitKeepAlives(int n, int timeoutMs) const;

 private:
  void run();
  void serve(int fd);

  int m_listen = -1;
  int m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ackKeepAlive{false};
  std::atomic<int> m_keepAlives{0};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_lock;
  Policy m_policy;
  QStringList m_lines;
};
